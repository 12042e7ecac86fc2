#pragma once
// The protocols the program knows, in kind order: the one list that the front-end list (a demo
// for each protocol left without a front end), the connections file's reader and the demo's
// dialogs walk. It is the build's list of protocols (cmake/protocols.cmake).
#include <array>
#include <cstddef>

#include "korv/protocols.hpp"

namespace korvel {

inline constexpr std::array<korv::ProtocolKind, korv::protocols.size()> protocol_kinds = [] {
  std::array<korv::ProtocolKind, korv::protocols.size()> kinds{};
  for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = korv::protocols[i].kind;
  return kinds;
}();

}  // namespace korvel
