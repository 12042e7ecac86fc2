// Carrying out the MQTT actions of menus, notes, problems, the palette and the shell:
// connecting, disconnecting and deleting a connection, and the discover dialog.
#include <fmt/format.h>

#include <algorithm>

#include "module/mqtt_module.hpp"
#include "korv/overloaded.hpp"
#include "store/secret_removal.hpp"
#include "mqtt/engine/discover.hpp"
#include "views/common/glyph.hpp"
#include "store/connections_file.hpp"

namespace mqtt::ui {
namespace {

ui_request::Notice notice(std::string title, std::string body, std::string glyph) {
  return ui_request::Notice{std::move(title), std::move(body), std::move(glyph)};
}

}  // namespace

// Gives the text that notices call a connection by: the profile's name, or the id where no profile
// is found.
std::string MqttModule::connection_name(std::string_view id) const {
  const MqttProfile* p = find_profile(id);
  return p ? p->name : std::string(id);
}

// An id that parse_action refuses is dropped silently, with no notice and no request.
void MqttModule::run_action_id(korv::ShellCtx& ctx, std::string_view id) {
  if (auto action = parse_action(id)) run_action(ctx, *action);
}

// Runs the handler that matches the action's type, then handles the module requests it collected.
// There is no catch-all handler, so a new alternative in MqttAction does not compile until it gets
// one here.
void MqttModule::run_action(korv::ShellCtx& ctx, const MqttAction& chosen) {
  std::vector<MqttUiRequest> list;
  std::visit(
      korv::overloaded{
          [&](const action::OpenTopicMap& a) { list.push_back(ui_request::OpenTopicMap{a.map}); },
          [&](const action::StartSimulator&) { start_bench_simulator(ctx.requests); },
          [&](const action::OpenSubscriptions& a) {
            std::optional<PagePreset> preset;
            // The identifier is optional: without it the preset stays empty and the page opens on
            // no particular subscription.
            if (a.identifier) preset = PagePreset{PageKind::subs, {}, *a.identifier};
            list.push_back(ui_request::OpenPage{preset, a.connection, PageKind::subs});
          },
          [&](const action::OpenPage& a) { list.push_back(ui_request::OpenPage{std::nullopt, a.connection, a.page}); },
          [&](const action::OpenTopic& a) {
            // The page kind is given twice, once inside the preset and once for the page to open;
            // the two must agree.
            list.push_back(ui_request::OpenPage{PagePreset{PageKind::topics, a.topic}, a.connection, PageKind::topics});
          },
          [&](const action::OpenSparkplug& a) {
            list.push_back(
                ui_request::OpenPage{PagePreset{PageKind::sparkplug, a.item}, a.connection, PageKind::sparkplug});
          },
          [&](const action::EditConnection& a) { list.push_back(ui_request::EditConnection{a.connection}); },
          [&](const action::DeleteConnection& a) { delete_connection(a.connection, list, ctx.requests); },
          [&](const action::ToggleRecording& a) { ctx.requests.push_back(korv::request::ToggleRecording{a.connection}); },
          [&](const action::Connect& a) { connect_action(a.connection, list, ctx.requests); },
          [&](const action::Disconnect& a) {
            // The command is only sent here, and the notice follows at once without a reply from
            // the engine.
            send(mqtt::engine::cmd::Disconnect{a.connection, false});
            list.push_back(notice(fmt::format("{} disconnected", connection_name(a.connection)),
                                  "DISCONNECT 0x00 Normal disconnection \xC2\xB7 the will is not published", "\xEE\x91\x9D"));
          },
          [&](const action::Publish& a) {
            list.push_back(ui_request::OpenPublishDialog{
                OpenPublish{.connection = a.connection, .topic = std::nullopt, .payload = std::nullopt}});
          },
          [&](const action::Rebirth& a) { list.push_back(ui_request::OpenRebirthDialog{a.connection, a.node, std::nullopt}); },
          [&](const action::Discover&) { open_discover_dialog(); },
          [&](const action::ShowCertificates&) {
            ctx.requests.push_back(korv::request::ShowSideView{korv::SideView::certificates});
          },
          [&](const action::OpenRecording& a) {
            // A recording opens as a shell tab, not as a module request. The folder is what tells
            // one recording's tab from another's, so it goes in as the item.
            korv::TabRef tab = korv::TabRef::make("recording");
            tab.item = a.folder;
            tab.kind = korv::kind_mqtt;
            korv::push_open_tab(ctx.requests, std::move(tab));
          },
      },
      chosen);
  // Comes after the visit because handlers such as delete and connect report their failures
  // through the list; without this call those notices would be lost.
  handle_ui_requests(ctx.requests, list);
}

// Connects a saved connection, or starts the bench broker when the connection depends on it. A
// failure is reported as a notice in the list, not returned.
void MqttModule::connect_action(const std::string& id, std::vector<MqttUiRequest>& list,
                                std::vector<korv::WorkbenchRequest>& requests) {
  // Done first, so both ways below leave the id in the set, even when connecting is refused.
  auto_connect_ids_.insert(id);
  const MqttProfile* profile = find_profile(id);
  // True only for a profile marked sim while the shared model has no simulator status. A null
  // profile stops the test early and takes the connect_profile way.
  const bool sim_down = profile && profile->sim &&
                        !read([](const mqtt::engine::MqttSharedModel& m) { return m.sim_status.has_value(); });
  // Connecting the simulator's connection while the bench broker is down starts the broker;
  // the per-frame update connects it once the broker has its port.
  if (sim_down) start_bench_simulator(requests);
  else if (auto connected = connect_profile(id); !connected)
    list.push_back(notice("Not connected", connected.error(), MQ_GLYPH("circle-x")));
}

// Works in two stages: up to the save nothing of the module changes, and after it every step is
// carried out without a further check. The caller handles the list, and the id must not point into
// profiles_, which is replaced halfway while the id is still needed.
void MqttModule::delete_connection(const std::string& id, std::vector<MqttUiRequest>& list,
                                   std::vector<korv::WorkbenchRequest>& requests) {
  // Read before the profile goes, so the last notice can say the name and not the bare id.
  const std::string name = connection_name(id);
  // The list is saved before anything else changes: a delete that could not be saved leaves
  // the connection, its session and its secrets as they were.
  std::vector<MqttProfile> rest;
  // With profiles a, b and c and the id b, this collects clones of a and c in their order; the
  // originals stay in place until the save succeeds.
  for (const auto& p : profiles_)
    if (p.id != id) rest.push_back(clone_connection_profile(p));
  // When save_refusal_ is set, its text is the error and connections_json is not called, so the
  // file is left alone.
  auto saved = save_refusal_ ? std::expected<void, std::string>(std::unexpected(*save_refusal_))
                            : connections_json(rest, connections_path_);
  if (!saved) {
    list.push_back(notice("Not deleted", saved.error(), MQ_GLYPH("circle-x")));
    return;
  }
  // First step after the save: the engine is told to drop the connection before the profile leaves
  // the list.
  send(mqtt::engine::cmd::Remove{id});
  profiles_ = std::move(rest);
  list.push_back(notice(fmt::format("{} deleted", name), "", "\xEE\x86\x8E"));
  session_passwords_.erase(id);
  auto_connect_ids_.erase(id);
  // Handed to a job, so this call does not wait for the saved password and key passphrase to be
  // removed. Without a job channel the step is skipped.
  if (job_tx_) job_tx_->send(remove_saved_secrets_job(result_tx_, {password_key(id), key_passphrase_key(id)}));
  // Both caches are keyed by a pair with the connection id first, so one delete can clear several
  // entries from each.
  std::erase_if(session_views_, [&](const auto& entry) { return entry.first.first == id; });
  std::erase_if(client_cert_cache_, [&](const auto& entry) { return entry.first.first == id; });
  // Last, and not reached when the save failed, so the shell hears of a removal only when it took
  // place.
  requests.push_back(korv::request::ConnectionRemoved{id});
}

// Opens the discover dialog with its search already begun, adding the bench broker to the targets
// when its address is known.
void MqttModule::open_discover_dialog() {
  const auto sim = read([](const mqtt::engine::MqttSharedModel& m) -> std::optional<std::pair<std::string, std::uint16_t>> {
    // A status can exist before the port does; with port 0 the simulator is treated as absent.
    // Host and port are returned as copies, so they can be used after the read ends.
    if (!m.sim_status || m.sim_status->address_port == 0) return std::nullopt;
    return std::pair{m.sim_status->address_host, m.sim_status->address_port};
  });
  std::optional<std::string> sim_address;
  std::optional<std::pair<mqtt::engine::IpAddress, std::uint16_t>> sim_target;
  if (sim) {
    if (auto address = mqtt::engine::IpAddress::parse(sim->first)) sim_target = std::pair{*address, sim->second};
    sim_address = fmt::format("{}:{}", sim->first, sim->second);
  }
  mqtt::engine::MqttDiscoveryRequest request;
  // An empty sim_target is passed on as it is, so discovery also runs without a simulator.
  request.targets = mqtt::engine::default_probe_targets(sim_target);
  DiscoverDialogState state;
  state.discovery = mqtt::engine::discover_brokers(std::move(request));
  state.simulator_address = std::move(sim_address);
  // Assigned only once the state is complete; it takes the place of any dialog already open.
  dialog_ = std::move(state);
}

}  // namespace mqtt::ui
