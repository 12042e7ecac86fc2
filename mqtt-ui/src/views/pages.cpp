// The module's tabs: a connection's page or a topic map's, drawn by one visit over the page's
// state, and a loaded recording's.
#include <fmt/format.h>

#include "module/mqtt_module.hpp"
#include "views/recordings/recordings_view.hpp"
#include "vantry/popups.hpp"
#include "views/common/glyph.hpp"
#include "korv/overloaded.hpp"
#include "views/map/map_view.hpp"
#include "views/packets/packets_view.hpp"
#include "views/session/session_view.hpp"
#include "views/simulator/simulator_view.hpp"
#include "views/sparkplug/sparkplug_view.hpp"
#include "views/subscriptions/subscriptions_view.hpp"
#include "views/tabs.hpp"
#include "views/topics/topics_view.hpp"

namespace mqtt::ui {

// Draws one frame of a page's tab: it resolves the tab to a state key, visits the page's state to
// pick the view, then handles what the view asked for. Views append their requests to a local list
// and do not act on them while drawing.
void MqttModule::page_tab(const korv::TabRef& tab, PageKind kind, std::vector<korv::WorkbenchRequest>& requests) {
  const auto page = page_of_tab(tab);
  // A tab that resolves to no page, or to a page of another kind, draws nothing.
  if (!page || page->first != kind) return;
  // A connection's page draws a copy of its saved profile, which a request may replace; a
  // topic map's page has none.
  std::optional<MqttProfile> profile;
  std::string key = page->second;
  // A map's state is kept under the topic map's name, or under the item text when no name can be
  // taken from it. map_page still gets the item itself, from page->second.
  if (kind == PageKind::map) {
    key = topic_map_name_of_item(key).value_or(key);
  } else {
    const MqttProfile* saved = find_profile(key);
    // The profile may be gone while its tab is still open; the tab then stays empty.
    if (!saved) return;
    profile = clone_connection_profile(*saved);
    watch_ids_.insert(profile->id);
    // The id goes into auto_connect_ids_ before the connect, so an offline profile is connected
    // once when its page is first drawn. Without that mark each later frame would try again, even
    // after a failed attempt or a disconnect the user asked for.
    if (connection_status(profile->id) == korv::ConnStatus::offline && !auto_connect_ids_.contains(profile->id)) {
      auto_connect_ids_.insert(profile->id);
      (void)connect_profile(profile->id);
    }
  }
  std::vector<MqttUiRequest> list;
  // Draws a connection's page with its session record read-locked for the frame.
  const auto connection_page = [&](auto&& draw) {
    // The profile is empty for a map, which has no connection, so there is nothing to build a
    // context from.
    if (!profile) return;
    read([&](const mqtt::engine::MqttSharedModel& model) {
      MqttViewContext view{*profile, list, mqtt::engine::find_record(model, profile->id), now_ms_};
      draw(view, model);
    });
  };
  std::visit(korv::overloaded{
                 [&](SessionPageState&) {
                   if (!profile) return;
                   // Fetched before connection_page starts its read, so the model is not held
                   // locked for this work. The local vector outlives the draw that uses it.
                   const std::vector<mqtt::engine::CertificateInfo> certs = client_certificate(*profile);
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel&) {
                     view.client_certs = certs;
                     view.secrets_kind = secrets_kind_;
                     session_status_panel(view);
                   });
                 },
                 [&](TopicsPageState& topics) {
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel&) {
                     // The status bar's payload view and the inspector's segment are one choice:
                     // the page reads the module's and hands back what its segment picked.
                     topics.payload_view = notation_;
                     mqtt_topics_view(view, topics, topic_maps_);
                     notation_ = topics.payload_view;
                   });
                 },
                 [&](SparkplugPageState& sparkplug) {
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel&) {
                     sparkplug_view(view, sparkplug, pair_results_);
                   });
                 },
                 [&](PacketsViewState& packets) {
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel&) {
                     mqtt_packets_view(view, packets);
                   });
                 },
                 [&](SubsPageState& subs) {
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel&) {
                     subscriptions_view(view, subs);
                   });
                 },
                 [&](SimPageState&) {
                   connection_page([&](MqttViewContext& view, const mqtt::engine::MqttSharedModel& model) {
                     // Points into the model, so it holds only while this read lasts; null means
                     // there is no simulator status.
                     view.sim = model.sim_status ? &*model.sim_status : nullptr;
                     broker_simulator_view(view);
                   });
                 },
                 [&](MapPageState& map) { map_page(requests, page->second, map, list); },
             },
             page_state(key, kind));
  // Runs after the visit, once the read has ended and the view is done with the profile copy and
  // the page state, since a request may replace either.
  handle_ui_requests(requests, list);
}

// A map is not tied to one session record, so it is handed the reader and the profiles instead of
// a context built under one read.
void MqttModule::map_page(std::vector<korv::WorkbenchRequest>& shell, std::string_view item, MapPageState& state,
                          std::vector<MqttUiRequest>& list) {
  topic_map_view(MapViewContext{topic_maps_, profiles_, reader(), now_ms_, pair_results_, watch_ids_}, shell, item, state, list);
}

// Draws the tab of one recording from its load state: reading, failed or loaded. The tab must
// carry an item, whose text is the folder name and also the key of both the load and the view
// state.
void MqttModule::recording_tab(const korv::TabRef& tab, std::vector<korv::WorkbenchRequest>& requests) {
  const std::string& name = *tab.item;
  // The name is checked before it is joined to the recordings folder below, so a text that is not
  // a plain folder name does not become part of a path.
  if (!plain_folder_name(name) || !recordings_dir_) {
    vantry::kit_empty_state(MQ_GLYPH("circle-x"), "This recording did not open", "not a recording folder name");
    return;
  }
  auto it = recording_loads_.find(name);
  // The first frame for a name starts the read on a thread; later frames find the entry and just
  // show it. A thread that could not start is stored as a failure too, or each frame would try to
  // start another.
  if (it == recording_loads_.end()) {
    auto receiver = start_recording_load(start_thread_, *recordings_dir_ / name);
    RecordingLoadState state = receiver ? RecordingLoadState(RecordingLoading{std::move(*receiver)})
                                        : RecordingLoadState(RecordingFailed{"no thread to read it on"});
    it = recording_loads_.emplace(name, std::move(state)).first;
  }
  std::vector<MqttUiRequest> list;
  if (std::holds_alternative<RecordingLoading>(it->second)) {
    vantry::kit_empty_state(MQ_GLYPH("circle-dot"), fmt::format("Reading {}", name),
                            "The packets, the values and the events, from disk.");
  } else if (const auto* failed = std::get_if<RecordingFailed>(&it->second)) {
    vantry::kit_empty_state(MQ_GLYPH("circle-x"), "This recording did not open", failed->error);
  } else if (const auto* loaded = std::get_if<RecordingLoaded>(&it->second)) {
    // try_emplace keeps the state of earlier frames, so the selection, filter and chosen tab
    // survive; the fresh default counts just the first time a loaded recording is drawn.
    auto view = recording_views_.try_emplace(name, recording_view_state(loaded->session->recording)).first;
    mqtt_recordings_view(*loaded->session, view->second, (*recordings_dir_ / name).string(), list, now_ms_);
  }
  handle_ui_requests(requests, list);
}

}  // namespace mqtt::ui
