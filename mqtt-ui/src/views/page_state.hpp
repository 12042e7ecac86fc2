#pragma once
// The view state of one MQTT page of a connection (or of a topic map), its default by page
// kind, and the presets that requests apply to it before its tab is shown.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "views/page_key.hpp"
#include "views/packets/packets_state.hpp"
#include "views/topics/payload_view.hpp"
#include "views/topics/publish_form.hpp"
#include "views/subscriptions/subscriptions_state.hpp"

namespace mqtt::ui {

struct SessionPageState {
  friend bool operator==(const SessionPageState&, const SessionPageState&) = default;
};
inline constexpr std::uint8_t segment_all = 0;
inline constexpr std::uint8_t segment_sys = 4;
struct TopicsPageState {
  std::string filter;
  std::optional<std::string> selected;
  std::set<std::string> expanded;
  std::set<std::string> pinned;
  std::map<std::string, std::string> chart_choice;  // topic -> the metric its chart shows
  std::map<std::string, PublishForm> forms;         // topic -> its publish box
  std::uint8_t segment = segment_all;
  PayloadView payload_view = PayloadView::decoded;
  friend bool operator==(const TopicsPageState&, const TopicsPageState&) = default;
};
struct SparkplugPageState {
  std::optional<std::string> selected;  // an edge node id or a device id
  friend bool operator==(const SparkplugPageState&, const SparkplugPageState&) = default;
};
using SubsPageState = SubscriptionsViewState;
struct SimPageState {
  friend bool operator==(const SimPageState&, const SimPageState&) = default;
};
struct MapPageState {
  std::uint64_t selected = 0;
  std::uint64_t scroll = 0;
  friend bool operator==(const MapPageState&, const MapPageState&) = default;
};

using PageState = std::variant<SessionPageState, TopicsPageState, SparkplugPageState, PacketsViewState, SubsPageState,
                               SimPageState, MapPageState>;
// The states of the pages drawn so far, by connection (or map) and kind of page.
using PageStates = std::map<std::pair<std::string, PageKind>, PageState>;

// The state a page starts from.
PageState default_page_state(PageKind kind);
// The kind of page the state is of.
PageKind page_kind_of(const PageState& state);

// A change to a page's state, for the page of kind `page`:
//  - packets: without a number, a topic (which drops the selection); with one, that packet and
//    its topic (an empty text for none), which also clears the pause, the group and "Problems
//    only";
//  - topics: a topic; sparkplug: an item (an edge node or a device id);
//  - subs: a Subscription Identifier (0 or none: the first row);
//  - map: a row.
// The session and simulator pages take none.
struct PagePreset {
  PageKind page = PageKind::packets;
  std::string text;
  std::optional<std::uint64_t> number{};
  friend bool operator==(const PagePreset&, const PagePreset&) = default;
};

// Applies the preset when it is for the state's page; false (and no change) otherwise. A topic preset
// selects the topic, clears the filter and picks the "$SYS" segment for a "$SYS/" topic.
bool apply_preset(PageState& state, const PagePreset& preset);

}  // namespace mqtt::ui
