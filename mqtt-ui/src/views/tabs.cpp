// The MQTT tabs: the page a connection opens, their titles, which tab draws what (the module
// draws the pages), the state a closed tab forgets, and the shell's action ids.
#include "views/tabs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "views/common/formats.hpp"
#include "module/mqtt_module.hpp"
#include "views/common/page_labels.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {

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

bool plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}


RecordedSession recorded_session(mqtt::engine::LoadedMqttRecording recording, std::string_view name) {
  RecordedSession out;
  out.mqtt5 = recording.summary.meta.mqtt_version != "3.1.1";
  auto& s = out.session;
  s.conn = fmt::format("rec:{}", name);
  s.name = std::string(name);
  s.url = "mqtt://recording.invalid:1883";
  s.is_v5 = out.mqtt5;
  s.phase.tag = mqtt::engine::PhaseTag::Disconnected;
  s.packet_limit = recording.packets.size();
  for (const auto& p : recording.packets) {
    mqtt::engine::RecordedPacket r;
    r.number = p.position;
    r.link = p.pair;
    r.bytes = p.bytes;
    r.summary = p.summary;
    r.topic = p.topic;
    r.time_ms = p.time_ms;
    r.session_us = p.since_first_us;
    if (p.has_packet_id) r.packet_id = p.packet_id;
    if (p.has_reason) r.code = p.reason;
    r.direction = p.from_client ? 1 : 0;
    r.level = p.is_v5 ? 1 : 0;
    r.retain = p.retain != 0;
    r.dup = p.dup != 0;
    r.topic_empty = p.alias_only != 0;
    r.problem = p.flagged != 0;
    r.qos = p.qos;
    r.sparkplug_type = p.sparkplug_type;
    r.packet_type = p.kind;
    if (p.gap_subject)
      r.seq_gap = mqtt::engine::SeqGap{.message = *p.gap_subject,
                                       .at_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(p.gap_time_ms, 0)),
                                       .expected = p.gap_expected,
                                       .got = p.gap_got,
                                       .missed = p.gap_lost};
    s.packets.push_back(std::move(r));
  }
  s.packet_counter = s.packets.size();
  out.profile.id = s.conn;
  out.profile.name = s.name;
  out.profile.color = "#6E7380";
  out.profile.url = s.url;
  out.recording = std::move(recording);
  return out;
}

std::optional<korv::TabRef> session_page_of(const MqttModule& mod, std::string_view connection) {
  if (!mod.find_profile(connection)) return std::nullopt;
  return mqtt_page_key(PageKind::session, std::string(connection));
}

std::optional<korv::TabTitle> page_tab_title(const MqttModule& mod, const korv::TabRef& tab) {
  if (is_recording_tab(tab)) return korv::TabTitle{*tab.item, MQ_GLYPH("circle-dot"), false};
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return std::nullopt;
  const PageLabel label = page_label(*kind);
  if (*kind == PageKind::map) {
    if (tab.connection || !tab.item) return std::nullopt;
    for (const auto& m : mod.topic_maps())
      if (m.name == *tab.item || topic_map_name_of_item(*tab.item) == m.name) return korv::TabTitle{m.title, label.glyph, m.dirty};
    return korv::TabTitle{*tab.item, label.glyph, false};
  }
  if (!tab.connection || !mod.find_profile(*tab.connection)) return std::nullopt;
  return korv::TabTitle{label.label, label.glyph, false};
}

void draw_tab_body(MqttModule& mod, korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx& ctx) {
  if (is_recording_tab(tab)) {
    mod.recording_tab(tab, ctx.requests);
    return;
  }
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return;
  mod.page_tab(tab, *kind, ctx.requests);
}

void run_shell_action(MqttModule& mod, korv::ShellCtx& ctx, std::string_view id) {
  if (auto action = parse_action(id)) mod.run_action(ctx, *action);
}

void close_page_tab(MqttModule& mod, const korv::TabRef& tab) {
  if (auto page = page_of_tab(tab)) mod.session_views().erase({page->second, page->first});
}

}  // namespace mqtt::ui
