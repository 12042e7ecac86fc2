// The MQTT action ids ("verb:argument") that menus, notes, problems and the palette carry,
// disconnecting and deleting a connection, and the discover dialog.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "module/mqtt_module.hpp"
#include "store/secret_removal.hpp"
#include "mqtt/engine/discover.hpp"
#include "views/common/glyph.hpp"
#include "store/connections_file.hpp"

namespace mqtt::ui {
namespace {

// "a:b:c" gives ("a", "b:c"); none without a colon.
std::optional<std::pair<std::string, std::string>> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The parts are copied into strings, so they stay valid after the viewed text is gone.
  return std::pair{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

// An unsigned 32-bit decimal with an optional "+"; none for anything else.
std::optional<std::uint32_t> subscription_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Text left over or a number too large gives none instead of a shortened value: "7 " and
  // "4294967296" are both refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

ui_request::Notice notice(std::string title, std::string body, std::string glyph) {
  return ui_request::Notice{std::move(title), std::move(body), std::move(glyph)};
}

}  // namespace

// Falls back to the id itself when no profile has it, so a notice still has something to name.
std::string MqttModule::connection_name(std::string_view id) const {
  const MqttProfile* p = find_profile(id);
  return p ? p->name : std::string(id);
}

// Splits the id at its first colon, runs the branch of its verb and then handles the requests that
// branch collected. False means only that the verb is unknown: "topic:c1" returns true although it
// lacks its second part and does nothing.
bool MqttModule::run_connection_action(korv::ShellCtx& ctx, std::string_view action) {
  const auto colon = action.find(':');
  const std::string_view verb = action.substr(0, colon);
  const std::string_view arg = colon == std::string_view::npos ? std::string_view() : action.substr(colon + 1);
  const std::string id(arg);
  // Split ahead for every verb, but read only by those that take two parts. They must test it, as
  // it is empty when the argument has no colon.
  const auto pair = split_first(arg);
  // Requests for this module gather here until the end of the call, while requests for the shell
  // go straight into ctx.requests.
  std::vector<MqttUiRequest> list;
  bool known = true;
  if (verb == "map") {
    list.push_back(ui_request::OpenTopicMap{id});
  } else if (verb == "sim") {
    start_bench_simulator(ctx.requests);
  } else if (verb == "subs") {
    if (pair) {
      std::optional<PagePreset> preset;
      // "subs:c1:7" presets the page with 7. For "subs:c1:x" the preset stays empty and the page
      // opens without one.
      if (auto n = subscription_number(pair->second)) preset = PagePreset{5, {}, *n};
      list.push_back(ui_request::OpenPage{preset, pair->first, PageKind::subs});
    }
  } else if (verb == "open") {
    if (pair)
      if (auto kind = page_kind_from_name(pair->second)) list.push_back(ui_request::OpenPage{std::nullopt, pair->first, *kind});
  } else if (verb == "edit") {
    list.push_back(ui_request::EditConnection{id});
  } else if (verb == "topic") {
    if (pair) list.push_back(ui_request::OpenPage{PagePreset{2, pair->second, 0}, pair->first, PageKind::topics});
  } else if (verb == "delete") {
    delete_connection(id, list, ctx.requests);
  } else if (verb == "record") {
    ctx.requests.push_back(korv::request::ToggleRecording{id});
  } else if (verb == "connect") {
    // Entered before the attempt, so the id stays in the set when the broker has to be started
    // first and also when connecting fails.
    auto_connect_ids_.insert(id);
    const MqttProfile* profile = find_profile(id);
    // An id without a profile counts as not down, so it goes on to connect_profile and any refusal
    // shows as a notice.
    const bool sim_down = profile && profile->sim &&
                          !read([](const mqtt::engine::MqttSharedModel& m) { return m.sim_status.has_value(); });
    // Connecting the simulator's connection while the bench broker is down starts the broker;
    // the per-frame update connects it once the broker has its port.
    if (sim_down) start_bench_simulator(ctx.requests);
    else if (auto connected = connect_profile(id); !connected)
      list.push_back(notice("Not connected", connected.error(), MQ_GLYPH("circle-x")));
  } else if (verb == "session") {
    list.push_back(ui_request::OpenPage{std::nullopt, id, PageKind::session});
  } else if (verb == "publish") {
    list.push_back(ui_request::OpenPublishDialog{OpenPublish{.connection = id, .topic = std::nullopt, .payload = std::nullopt}});
  } else if (verb == "rebirth") {
    if (pair) list.push_back(ui_request::OpenRebirthDialog{pair->first, pair->second});
  } else if (verb == "discover") {
    open_discover_dialog();
  } else if (verb == "sparkplug") {
    if (pair) list.push_back(ui_request::OpenPage{PagePreset{3, pair->second, 0}, pair->first, PageKind::sparkplug});
  } else if (verb == "disconnect") {
    send(mqtt::engine::cmd::Disconnect{id, false});
    // Queued as soon as the command is sent, without waiting for the session to end.
    list.push_back(notice(fmt::format("{} disconnected", connection_name(id)),
                          "DISCONNECT 0x00 Normal disconnection \xC2\xB7 the will is not published", "\xEE\x91\x9D"));
  } else if (verb == "certs") {
    ctx.requests.push_back(korv::request::ShowSideView{korv::SideView::certificates});
  } else {
    known = false;
  }
  // Reached by every branch, including one that failed or did not know the verb; the list is then
  // simply what was collected so far, perhaps empty.
  handle_ui_requests(ctx.requests, list);
  return known;
}

// Removes one connection from the saved file, the engine and this module's own state. Notices are
// only added to the list, so the caller has to handle it afterwards. The id is still read after
// the profiles are replaced and must not refer to a string inside them.
void MqttModule::delete_connection(const std::string& id, std::vector<MqttUiRequest>& list,
                                   std::vector<korv::WorkbenchRequest>& requests) {
  // Taken now because the profile is gone by the time the notice is built, and a lookup then would
  // give only the id.
  const std::string name = connection_name(id);
  // The list is saved before anything else changes: a delete that could not be saved leaves
  // the connection, its session and its secrets as they were.
  std::vector<MqttProfile> rest;
  // Built from clones, so profiles_ stays whole if saving fails. An id that matches nothing leaves
  // the full list, which is saved again.
  for (const auto& p : profiles_)
    if (p.id != id) rest.push_back(clone_connection_profile(p));
  // A standing refusal becomes the error without the file being written.
  auto saved = save_refusal_ ? std::expected<void, std::string>(std::unexpected(*save_refusal_))
                            : connections_json(rest, connections_path_);
  if (!saved) {
    list.push_back(notice("Not deleted", saved.error(), MQ_GLYPH("circle-x")));
    return;
  }
  send(mqtt::engine::cmd::Remove{id});
  profiles_ = std::move(rest);
  list.push_back(notice(fmt::format("{} deleted", name), "", "\xEE\x86\x8E"));
  session_passwords_.erase(id);
  auto_connect_ids_.erase(id);
  // Saved secrets are removed by a job, sent only when there is a channel for it; the job is given
  // result_tx_ and both keys of this connection.
  if (job_tx_) job_tx_->send(remove_saved_secrets_job(result_tx_, {password_key(id), key_passphrase_key(id)}));
  // The map's key is itself a pair led by the connection id, so this drops all entries of the
  // connection, whatever their second part.
  std::erase_if(session_views_, [&](const auto& entry) { return entry.first.first == id; });
  std::erase_if(client_cert_cache_, [&](const auto& entry) { return entry.first.first == id; });
  // Pushed only after a saved delete, once the module has let go of the connection's state.
  requests.push_back(korv::request::ConnectionRemoved{id});
}

// Prepares the probe targets, starts the discovery and puts both the discovery and the simulator's
// address into the dialog.
void MqttModule::open_discover_dialog() {
  const auto sim = read([](const mqtt::engine::MqttSharedModel& m) -> std::optional<std::pair<std::string, std::uint16_t>> {
    // Port 0 counts as no address yet, so a bench broker still starting is left out.
    if (!m.sim_status || m.sim_status->address_port == 0) return std::nullopt;
    return std::pair{m.sim_status->address_host, m.sim_status->address_port};
  });
  std::optional<std::string> sim_address;
  std::optional<std::pair<mqtt::engine::IpAddress, std::uint16_t>> sim_target;
  if (sim) {
    // The two values can differ: a host that does not parse as an IP address gives no probe
    // target, but the dialog still gets its "host:port" text.
    if (auto address = mqtt::engine::IpAddress::parse(sim->first)) sim_target = std::pair{*address, sim->second};
    sim_address = fmt::format("{}:{}", sim->first, sim->second);
  }
  mqtt::engine::MqttDiscoveryRequest request;
  request.targets = mqtt::engine::default_probe_targets(sim_target);
  DiscoverDialogState state;
  state.discovery = mqtt::engine::discover_brokers(std::move(request));
  state.simulator_address = std::move(sim_address);
  // Replaces whatever dialog was open, since dialog_ holds one state at a time.
  dialog_ = std::move(state);
}

}  // namespace mqtt::ui
