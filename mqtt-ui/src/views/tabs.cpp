// The MQTT tabs: the page a connection opens, their titles, which tab shows a page or a
// recording, and the state a closed tab forgets.
#include "views/tabs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "model/text/formats.hpp"
#include "views/common/page_labels.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {
namespace {

bool saved_connection(const std::vector<MqttProfile>& profiles, std::string_view id) {
  return std::any_of(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == id; });
}

}  // namespace

// A map page is keyed by its item and must carry no connection; the other kinds are keyed by their
// connection. A reference that breaks this, such as a map with a connection, shows no page.
std::optional<std::pair<PageKind, std::string>> page_of_tab(const korv::TabRef& tab) {
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return std::nullopt;
  if (*kind == PageKind::map) {
    if (tab.connection || !tab.item) return std::nullopt;
    return std::pair{*kind, *tab.item};
  }
  if (!tab.connection) return std::nullopt;
  return std::pair{*kind, *tab.connection};
}

bool is_recording_tab(const korv::TabRef& tab) {
  return tab.view == "recording" && tab.kind == korv::kind_mqtt && tab.item && !tab.connection;
}

// A name like "a/b" or ".." would lead out of the containing folder, and a NUL would end the path
// early in a C string call. Dots within a longer name are accepted, as in "run..2".
bool plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<korv::TabRef> session_page_of(const std::vector<MqttProfile>& profiles, std::string_view connection) {
  if (!saved_connection(profiles, connection)) return std::nullopt;
  return mqtt_page_key(PageKind::session, std::string(connection));
}

std::optional<korv::TabTitle> page_tab_title(const std::vector<MqttTopicMap>& maps, const std::vector<MqttProfile>& profiles,
                                             const korv::TabRef& tab) {
  // Recognized by the whole shape of the reference before its view name is looked up as a page
  // kind.
  if (is_recording_tab(tab)) return korv::TabTitle{*tab.item, MQ_GLYPH("circle-dot"), false};
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return std::nullopt;
  const PageLabel label = page_label(*kind);
  if (*kind == PageKind::map) {
    if (tab.connection || !tab.item) return std::nullopt;
    // The item may be the map's name itself or an item that topic_map_name_of_item turns into it.
    // If no map matches, the item serves as the title and the tab counts as unmodified.
    for (const auto& m : maps)
      if (m.name == *tab.item || topic_map_name_of_item(*tab.item) == m.name) return korv::TabTitle{m.title, label.glyph, m.dirty};
    return korv::TabTitle{*tab.item, label.glyph, false};
  }
  if (!tab.connection || !saved_connection(profiles, *tab.connection)) return std::nullopt;
  return korv::TabTitle{label.label, label.glyph, false};
}

void close_page_tab(PageStates& pages, const korv::TabRef& tab) {
  // The pair is swapped: page_of_tab gives kind then key, while PageStates is keyed by key then
  // kind. A tab that shows no page erases nothing.
  if (auto page = page_of_tab(tab)) pages.erase({page->second, page->first});
}

}  // namespace mqtt::ui
