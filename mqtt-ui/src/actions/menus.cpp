// The connection menu drawn, the MQTT entries of the actions list, the discovery entry and the
// simulator offer.
#include "actions/menus.hpp"

#include <fmt/format.h>

#include "views/sparkplug/sparkplug_model.hpp"
#include "korv/action.hpp"
#include "views/common/page_labels.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/common/glyph.hpp"
#include "vantry/rows.hpp"
#include "views/tabs.hpp"

namespace mqtt::ui {
namespace {

// Draws the connection menu from its entry list and builds the MQTT part of the actions list.
// draw_connection_menu carries nothing out: it hands the clicked value back to its caller.
// palette_actions walks the profiles inside one read of the shared model and adds topics,
// Sparkplug nodes, devices and commands for those that have a session. What an action does is
// given as a text id, with the connection id after the verb where one applies. The simulator and
// discovery entries follow after the read and are offered even with no session at all.
bool is_node_or_device_topic(std::string_view topic) {
  auto t = mqtt::sparkplug::parse_sparkplug_topic(topic);
  return t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State;
}

}  // namespace

// The entries are taken by value so the click can be moved out. The loop goes on after a click
// because the remaining entries still have to be drawn in this frame.
std::optional<MenuClick> draw_connection_menu(std::vector<MenuEntry> entries) {
  std::optional<MenuClick> clicked;
  for (auto& e : entries) {
    if (!e.click) {
      vantry::kit_separator();
      continue;
    }
    if (vantry::kit_menu_item(e.glyph, e.label, std::nullopt, e.danger, true, vantry::MenuItemKind::command).clicked)
      clicked = std::move(e.click);
  }
  return clicked;
}

std::vector<korv::Action> palette_actions(const ConnectionsContext& c) {
  auto out = c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    std::vector<korv::Action> list;
    for (const auto& p : c.profiles) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, p.id);
      if (!s) continue;
      // Read-only profiles still list their topics, nodes and devices; only Rebirth and Publish
      // depend on this flag.
      const bool writes = p.safety != SafetyLevel::read_only;
      for (const auto& [topic, entry] : s->topics) {
        // Topics under this prefix stay out of the list. The closing slash matters: "bench/stormy"
        // would still be listed.
        if (topic.starts_with("bench/storm/")) continue;
        // For profile id "broker" the id reads "topic:broker:cold/line-a/cmd/compressor-c2". The
        // topic is the last part, and an MQTT topic may itself contain colons.
        list.push_back(korv::action("Topics", topic)
                           .detail(p.name)
                           .connection(p.id)
                           .runs(fmt::format("topic:{}:{}", p.id, topic))
                           .glyph(is_node_or_device_topic(topic) ? MQ_GLYPH("radio") : MQ_GLYPH("rss"))
                           .mono());
      }
      for (const auto& [key, node] : s->sparkplug.nodes) {
        list.push_back(korv::action("Sparkplug", fmt::format("{}/{}", node.group, node.edge_node))
                           .detail(fmt::format("{} \xC2\xB7 edge node", p.name))
                           .connection(p.id)
                           .runs(fmt::format("sparkplug:{}:{}", p.id, node.edge_node))
                           .glyph(MQ_GLYPH("router"))
                           .mono());
        // The detail is chosen in order: an online device is a "device"; an offline one is
        // "unknown device" if birth_unseen holds for it, else "dead device".
        for (const auto& [name, device] : node.devices)
          list.push_back(korv::action("Sparkplug", fmt::format("{}/{}", node.edge_node, device.device))
                             .detail(fmt::format("{} \xC2\xB7 {}", p.name,
                                                 device.online                  ? "device"
                                                 : birth_unseen(node, device) ? "unknown device"
                                                                                : "dead device"))
                             .connection(p.id)
                             .runs(fmt::format("sparkplug:{}:{}", p.id, device.device))
                             .glyph(MQ_GLYPH("radio"))
                             .mono());
        if (writes)
          list.push_back(korv::action("Actions", fmt::format("Rebirth {}\xE2\x80\xA6", node.edge_node))
                             .detail(fmt::format("{} \xC2\xB7 NCMD", p.name))
                             .connection(p.id)
                             .runs(fmt::format("rebirth:{}:{}", p.id, node.edge_node))
                             .glyph(MQ_GLYPH("repeat")));
      }
      // Publish needs a session in the Connected phase, while Rebirth above is offered for each
      // node the session knows, whatever its phase.
      if (writes && s->phase.tag == mqtt::engine::PhaseTag::Connected)
        list.push_back(korv::action("Actions", fmt::format("Publish to {}\xE2\x80\xA6", p.name))
                           .detail("MQTT")
                           .connection(p.id)
                           .runs("publish:" + p.id)
                           .glyph(MQ_GLYPH("send")));
    }
    return list;
  });
  // The palette offers the bench broker too, as the welcome page's "Start the simulators" does;
  // the discovery entry stays the last.
  out.push_back(*simulator_entry());
  // This result and the simulator's are dereferenced unchecked, so both functions must keep
  // returning a value.
  out.push_back(*discover_entry());
  return out;
}

std::optional<korv::Action> discover_entry() {
  return korv::action("Discover", "Find MQTT brokers (mDNS and this computer)")
      .detail("Discover")
      .runs("discover")
      .glyph(MQ_GLYPH("radar"))
      .build();
}

std::optional<korv::Action> simulator_entry() {
  return korv::action("Actions", "Start the MQTT simulator")
      .detail("a bench broker with a Sparkplug edge node")
      .runs("sim")
      .glyph(MQ_GLYPH("flask-conical"))
      .build();
}

}  // namespace mqtt::ui
