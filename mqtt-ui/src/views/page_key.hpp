#pragma once
// The MQTT workspace pages: their kinds and names, and the tab key that opens a connection's page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korv/records.hpp"

namespace mqtt::ui {

enum class PageKind : std::uint8_t { session = 0, topics = 1, sparkplug = 2, packets = 3, subs = 4, sim = 5, map = 6 };

// "session", "topics", "sparkplug", "packets", "subs", "sim", "map".
std::string_view page_kind_name(PageKind kind);
// The kind whose name equals `name` exactly, case included; none for any other text.
std::optional<PageKind> page_kind_from_name(std::string_view name);

// The tab of a connection's page: the kind's view name, the connection, no item or extra part,
// and no protocol kind (a tab with a connection is found by the connection). A topic map's tab
// comes from its project item instead.
korv::TabRef mqtt_page_key(PageKind kind, std::string connection);

}  // namespace mqtt::ui
