#pragma once
// The protocols the program knows, in kind order: the one list that the front-end list (a demo
// for each protocol left without a front end), the connections file's reader and the demo's
// dialogs walk. A new protocol is added here once.
#include <array>

#include "korv/records.hpp"

namespace korvel {

inline constexpr std::array<korv::ProtocolKind, 3> protocol_kinds{korv::kind_modbus, korv::kind_opcua,
                                                                  korv::kind_mqtt};

}  // namespace korvel
