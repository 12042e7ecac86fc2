#pragma once
// One recently used watch-list file as the live model lists it.
#include <cstdint>
#include <string>

namespace opc::ui {

struct RecentWatch {
  std::string path;               // the path as text, invalid Unicode replaced
  std::string file_name;          // the path's file name, the same way
  std::string subscription;       // empty when the list names none
  std::uint32_t item_count = 0;   // saturating
  std::string connection;         // the connection it was opened on; empty when none
  friend bool operator==(const RecentWatch&, const RecentWatch&) = default;
};

}  // namespace opc::ui
