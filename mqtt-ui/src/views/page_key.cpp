// Page names and page keys.
#include "views/page_key.hpp"

#include <array>

namespace mqtt::ui {
namespace {

// Indexed by the numeric value of PageKind in both directions, so the order must follow the
// enumerators: "packets" stands at index 3 because PageKind::packets is 3. A new kind needs its
// name at the matching index and a larger array size.
constexpr std::array<std::string_view, 7> page_names = {"session", "topics", "sparkplug", "packets",
                                                        "subs",    "sim",    "map"};

}  // namespace

// A value past the last kind makes at() throw std::out_of_range instead of reading beyond the
// names.
std::string_view page_kind_name(PageKind kind) { return page_names.at(static_cast<std::size_t>(kind)); }

std::optional<PageKind> page_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < page_names.size(); ++i) {
    if (page_names[i] == name) return static_cast<PageKind>(i);
  }
  return std::nullopt;
}

korv::TabRef mqtt_page_key(PageKind kind, std::string connection) {
  return korv::TabRef::with_connection(std::string(page_kind_name(kind)), std::move(connection));
}

}  // namespace mqtt::ui
