/*
 * Draws the inspector of a Sparkplug edge node or device, and the pane of a primary host's STATE.
 * sparkplug_inspector_panel gathers the inputs, and sparkplug_node_inspector draws the sections
 * from top to bottom, taking their contents from the details model. Drawing changes no session
 * data: the rebirth button and the sequence table write to two locals of the panel through
 * references in the inputs. After the panel has been drawn, those locals become requests in
 * ctx.actions. The host pane is separate and asks for nothing.
 */
#include "views/sparkplug/node_details.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/durations.hpp"
#include "problems/pair_results.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "views/common/compact_table.hpp"
#include "views/common/draw.hpp"
#include "views/common/payload_cell.hpp"
#include "model/text/texts.hpp"
#include "model/text/value_cells.hpp"
#include "views/sparkplug/details_model.hpp"
#include "views/sparkplug/json_tree_rows.hpp"
#include "views/sparkplug/sparkplug_model.hpp"

namespace mqtt::ui {

using vantry::Role;

namespace {

vantry::FontId mono() { return vantry::monospace(12); }
vantry::FontId prop() { return vantry::proportional(12); }

// Starts a text with a single run. Lines of mixed style are made by adding further runs, each with
// its own font and colour.
vantry::TextJob one(std::string_view text, vantry::FontId font, vantry::Color colour) {
  vantry::TextJob job;
  job.add(text, font, colour);
  return job;
}

// A role given in over replaces the colour of the cell's kind; the text stays the same.
vantry::TextJob cell_job(const ValueCell& cell, const vantry::Palette& pal, std::optional<Role> over = std::nullopt) {
  return one(cell.text, mono(), pal[over.value_or(value_cell_role(cell.kind))]);
}

// The records hold unsigned milliseconds, while the time texts and ages here are worked out from
// signed ones.
std::int64_t signed_ms(std::uint64_t ms) { return static_cast<std::int64_t>(ms); }

// The result of the bar is dropped, as no section here acts on it.
void kit_section_bar_note(std::string_view title, std::optional<std::string_view> note) {
  (void)vantry::kit_section_bar(title, note, false);
}

// Needs in.device to be set, since it is dereferenced without a test; sparkplug_node_inspector
// checks it before the call.
void ddeath_note(const NodeInspectorInputs& in) {
  static constexpr auto skull = vantry::icon_glyph("skull");
  const auto& d = *in.device;
  const std::int64_t died = d.died_ms ? signed_ms(*d.died_ms) : 0;
  // The age counts from the last data, else from the birth, else from the death. With data at
  // 40000 ms and now at 100000 ms the age is that of 60000 ms, however much earlier the birth was.
  // With none of the three it counts from now and is zero.
  const std::optional<std::uint64_t> base_ms = d.last_data_ms ? d.last_data_ms : d.born_ms ? d.born_ms : d.died_ms;
  const std::int64_t base = base_ms ? signed_ms(*base_ms) : in.now_ms;
  vantry::TextJob job = one(death_message(d), vantry::kit_font(12), in.palette[Role::text]);
  job.add(fmt::format(" at {}. The values below are what the edge node last published {} ago; a reader must treat them as "
                      "stale, not as the value now.",
                      time_of_day_ms(died), korv::age_text(in.now_ms - base)),
          prop(), in.palette[Role::text_muted]);
  mqtt_icon_note(skull.view(), std::move(job), true);
}

// Each line must add its five cells in the order of the columns, as a cell belongs to a column by
// its position alone.
void metrics_table(const NodeInspectorInputs& in, bool stale) {
  kit_section_bar_note("Metrics", "BIRTH \u2192 latest DATA");
  const std::vector<TableColumn> columns{{"metric", 0, 0}, {"alias", 44, 1}, {"datatype", 70, 0}, {"birth", 80, 1}, {"latest", 96, 1}};
  std::vector<std::vector<vantry::TextJob>> cells;
  for (const MetricTableRow& r : metric_table_rows(in.metrics)) {
    std::vector<vantry::TextJob> line;
    line.push_back(one(r.name, mono(), in.palette[Role::text]));
    line.push_back(one(r.alias, mono(), in.palette[Role::text]));
    line.push_back(one(r.datatype, vantry::proportional(11), in.palette[Role::text_faint]));
    line.push_back(cell_job(r.birth, in.palette));
    // When stale, the latest value takes the warning colour in place of its kind's. The birth
    // column keeps its colours, since it shows what was announced at birth and not the value now.
    line.push_back(cell_job(r.latest, in.palette, stale ? std::optional(Role::warning) : std::nullopt));
    cells.push_back(std::move(line));
  }
  compact_table(columns, cells, {}, false);
}

// Cell 1 is the type in the rows of template_view, so it is drawn faint in the proportional font;
// the name and value go through cell_job.
std::vector<vantry::TextJob> value_line(const std::vector<ValueCell>& row, const vantry::Palette& pal) {
  std::vector<vantry::TextJob> line;
  for (std::size_t i = 0; i < row.size(); ++i)
    line.push_back(i == 1 ? one(row[i].text, prop(), pal[Role::text_faint]) : cell_job(row[i], pal));
  return line;
}

// Version, definition and the parameter table are left out when the template has none, while the
// member table is drawn even without members.
void template_section(const std::string& name, const mqtt::sparkplug::Template& t, const vantry::Palette& pal) {
  const TemplateView v = template_view(t);
  kit_section_bar_note(name, v.note);
  if (v.version) field_row("Version", one(*v.version, mono(), pal[Role::text]));
  if (v.definition) field_row("Definition", one(*v.definition, mono(), pal[Role::text]));
  if (!v.parameters.empty()) {
    std::vector<std::vector<vantry::TextJob>> cells;
    for (const auto& row : v.parameters) cells.push_back(value_line(row, pal));
    compact_table({{"parameter", 0, 0}, {"type", 80, 0}, {"value", 110, 1}}, cells, {}, false);
  }
  std::vector<std::vector<vantry::TextJob>> members;
  for (const auto& row : v.members) members.push_back(value_line(row, pal));
  compact_table({{"member", 0, 0}, {"type", 80, 0}, {"value", 140, 1}}, members, {}, false);
}

void dataset_section(const std::string& name, const mqtt::sparkplug::DataSet& set, const vantry::Palette& pal) {
  const DataSetView v = dataset_view(set);
  kit_section_bar_note(name, v.note);
  // A data set without columns gets its section bar and note but no table.
  if (!v.titles.empty()) {
    std::vector<TableColumn> columns;
    for (const auto& t : v.titles) columns.push_back({t, 0, 0});
    std::vector<std::vector<vantry::TextJob>> cells;
    for (const auto& row : v.rows) {
      std::vector<vantry::TextJob> line;
      for (const auto& c : row) line.push_back(cell_job(c, pal));
      cells.push_back(std::move(line));
    }
    compact_table(columns, cells, {}, false);
  }
  if (v.more) wrapped_job(one(*v.more, prop(), pal[Role::text_faint]));
}

// Adds a section below the metric table for each metric whose latest value is a template or a data
// set, as a single table cell cannot show their contents. The birth value is not consulted, so a
// metric without a latest value gets no section.
void structured_values(const NodeInspectorInputs& in) {
  for (const auto& m : in.metrics) {
    if (!m.latest.value) continue;
    if (const auto* t = std::get_if<mqtt::sparkplug::Template>(&m.latest.value->v)) template_section(m.name, *t, in.palette);
    else if (const auto* d = std::get_if<mqtt::sparkplug::DataSet>(&m.latest.value->v)) dataset_section(m.name, *d, in.palette);
  }
}

// Explains aliases using one metric of this node or device as the example.
void aliases_note(const NodeInspectorInputs& in) {
  static constexpr auto waypoints = vantry::icon_glyph("waypoints");
  const auto example = alias_example(in.metrics);
  // alias_example falls back to row 0 when no metric suits, and that row may have no alias. The
  // note is then left out, because its sentence has to name one.
  if (!example || !in.metrics[*example].alias) return;
  const auto& m = in.metrics[*example];
  const auto& pal = in.palette;
  const bool device = in.device != nullptr;
  vantry::TextJob job = one("Aliases.", vantry::kit_font(12), pal[Role::text]);
  job.add(fmt::format(" {} carries ", device ? "DDATA" : "NDATA"), prop(), pal[Role::text_muted]);
  job.add(fmt::format("alias {}", *m.alias), mono(), pal[Role::text]);
  job.add(" and no name; ", prop(), pal[Role::text_muted]);
  job.add(m.name, mono(), pal[Role::text]);
  job.add(fmt::format(" comes from the {}", device ? "DBIRTH" : "NBIRTH"), prop(), pal[Role::text_muted]);
  // The birth may be absent from the packet log; the sentence then ends without its time.
  if (in.birth_packet) {
    const std::int64_t at = signed_ms(in.birth_packet->time_ms);
    job.add(fmt::format(" at {} ({} ago)", time_of_day_s(at), korv::age_text(in.now_ms - at)), prop(), pal[Role::text_muted]);
  }
  job.add(". A host that missed the birth cannot name a single metric: it asks for a Rebirth.", prop(), pal[Role::text_muted]);
  mqtt_icon_note(waypoints.view(), std::move(job), false);
}

// Shows the findings that concern this data topic on this connection. Both must match, as the same
// topic can be seen on several connections, and a session without a connection name shows none.
void findings_notes(const NodeInspectorInputs& in) {
  static constexpr auto equal_not = vantry::icon_glyph("equal-not");
  if (in.connection.empty()) return;
  for (const PairResult& f : in.findings) {
    if (f.topic != in.data_topic || f.connection != in.connection) continue;
    vantry::TextJob job = one(f.title, vantry::kit_font(12), in.palette[Role::text]);
    job.add(f.detail, prop(), in.palette[Role::text_muted]);
    mqtt_icon_note(equal_not.view(), std::move(job), true);
  }
}

// Draws the recent numbered messages and below them the gaps. A device gets the history of its
// whole node, because the node and its devices share one counter and a device's own messages would
// seem to skip numbers.
void sequence_section(const NodeInspectorInputs& in) {
  const auto& pal = in.palette;
  kit_section_bar_note("Sequence", in.device ? "shared with the node" : "0\u2013255, wraps");
  const std::vector<HistoryRow> rows = sparkplug_history(in.session, in.node);
  std::vector<std::vector<vantry::TextJob>> cells;
  for (const HistoryRow& r : rows) {
    std::vector<vantry::TextJob> line;
    line.push_back(one(r.seq, mono(), pal[Role::text]));
    vantry::TextJob message = one(r.message, mono(), pal[Role::text]);
    message.add(fmt::format(" {}", r.target), mono(), pal[Role::text_faint]);
    line.push_back(std::move(message));
    line.push_back(one(r.time, mono(), pal[Role::text_faint]));
    line.push_back(one(r.mark, prop(), pal[r.gap ? Role::warning : Role::text_faint]));
    cells.push_back(std::move(line));
  }
  // One line was added per history row, so the index the table passes to the callback or returns
  // for a click also selects the row.
  const auto clicked = compact_table({{"seq", 40, 1}, {"message", 0, 0}, {"time", 96, 0}, {"", 70, 0}}, cells,
                                     [&](std::size_t i) { return i < rows.size() && rows[i].gap; }, true);
  // Stores the packet's number and not the pointer; the panel looks the packet up again after
  // drawing.
  if (clicked && *clicked < rows.size()) in.packet_to_open = rows[*clicked].packet->number;
  // The gaps come from the node's own list, not from the rows above, so a gap older than the rows
  // kept can still be listed here.
  const auto gaps = recent_gaps(in.node);
  if (gaps.empty()) return;
  kit_section_bar_note("Gaps", std::nullopt);
  for (const mqtt::engine::SeqGap* g : gaps) {
    vantry::TextJob job = one(time_of_day_s(signed_ms(g->at_ms)), mono(), pal[Role::text_faint]);
    job.add(fmt::format("   seq {} expected, {} arrived \u00b7 ", g->expected, g->got), prop(), pal[Role::text_muted]);
    job.add(fmt::format("{} lost", g->missed), prop(), pal[Role::warning]);
    job.add(fmt::format(" \u00b7 found by {}", g->message), prop(), pal[Role::text_muted]);
    wrapped_job(std::move(job));
  }
}

}  // namespace

// Draws the topic wrapped inside the margins but reserves the full width: with 300 available the
// text wraps at 276. The lower bound of 1 keeps the wrap width positive in a very narrow panel.
void topic_caption(std::string_view topic) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float width = std::max(available - 24, 1.0f);
  const vantry::Galley g = vantry::kit_layout_wrapped(topic, vantry::monospace(12), vantry::kit_theme()[Role::text_muted], width);
  // Inset as the field rows' labels are: 12 pt either side.
  const vantry::Response r = vantry::kit_allocate({std::max(available, g.size.x), g.size.y}, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y}, g);
}

// Online is tested first, so dead matters just for something that is down. The node inspector
// passes dead as the opposite of online and so shows Online or Dead; the host pane passes false
// and shows Online or Offline.
vantry::TextJob state_badge_job(bool online, bool dead, const vantry::Palette& palette) {
  if (online) return one("\u25cf Online", prop(), palette[Role::success]);
  if (dead) return one("\u2620 Dead", prop(), palette[Role::warning]);
  return one("Offline", prop(), palette[Role::text_muted]);
}

// Sets the flag on a click and leaves it alone otherwise, so the caller must start it as false.
// The click publishes nothing by itself: sparkplug_inspector_panel turns the flag into a request
// for the rebirth dialog.
void rebirth_button(const mqtt::engine::SparkplugEdgeNode& node, bool& rebirth_requested) {
  static constexpr auto repeat = vantry::icon_glyph("repeat");
  ImGui::Dummy({0, 8});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);  // under the topic line and the labels
  vantry::KitButton b;
  b.glyph = std::string(repeat.view());
  b.label = fmt::format("Rebirth {}\u2026", node.edge_node);
  b.kind = vantry::ButtonKind::quiet;
  b.small = true;
  if (vantry::kit_button(b).clicked) rebirth_requested = true;
}

// Draws one node, or one device when in.device is set. The state, birth and counters come first,
// then the metrics and notes, and the sequence last.
void sparkplug_node_inspector(const NodeInspectorInputs& in) {
  static constexpr auto repeat = vantry::icon_glyph("repeat");
  const auto& pal = in.palette;
  // A device counts as online only while its node is online too. If the node is down and the
  // device record still says online, the badge reads Dead and the values below are stale.
  const bool online = in.node.online && (!in.device || in.device->online);
  const bool unseen = in.device ? birth_unseen(in.node, *in.device) : birth_unseen(in.node);
  topic_caption(in.data_topic);
  if (!in.read_only) rebirth_button(in.node, in.rebirth_requested);
  // This looks at the device's own state, not at online above: a device that is down merely
  // because its node is down gets no note about its death. A device whose birth was not seen gets
  // none either.
  if (in.device && !in.device->online && !unseen) ddeath_note(in);
  if (unseen) field_row("State", one(birth_unseen_text, prop(), pal[Role::text_muted]));
  else field_row("State", state_badge_job(online, !online, pal));
  const std::optional<std::uint64_t> born = in.device ? in.device->born_ms : in.node.born_ms;
  vantry::TextJob birth = one(born ? date_time_minutes_ms(signed_ms(*born)) : std::string("\u2014"), mono(), pal[Role::text]);
  // The seq is decoded from the captured birth, so it is left out when the log holds no birth or
  // the payload gives no seq.
  if (in.birth_packet)
    if (const auto seq = capture_seq(*in.birth_packet)) birth.add(fmt::format(" \u00b7 seq {}", *seq), mono(), pal[Role::text_faint]);
  field_row("Birth", std::move(birth));
  // bdSeq and the seq counter belong to the node, so a device does not show them. An online device
  // shows its lag in their place.
  if (!in.device) {
    vantry::TextJob bd = one(in.node.bd_seq ? fmt::format("{}", *in.node.bd_seq) : std::string("\u2014"), mono(), pal[Role::text]);
    bd.add(" \u00b7 NBIRTH and the registered NDEATH will carry the same value", mono(), pal[Role::text_faint]);
    field_row("bdSeq", std::move(bd));
    // A known next_seq is shown before the other two texts. What remains for "next ?" is a node
    // without one that is either online or has no recorded death.
    vantry::TextJob seq = one(in.node.last_seq ? fmt::format("{}", *in.node.last_seq) : std::string("\u2014"), mono(), pal[Role::text]);
    // A dead node expects nothing until it is born again, and its NBIRTH counts from 0.
    std::string next = in.node.next_seq                     ? fmt::format("next {}", *in.node.next_seq)
                       : !in.node.online && in.node.died_ms ? std::string("the next NBIRTH starts at 0")
                                                            : std::string("next ?");
    seq.add(fmt::format(" \u00b7 {} \u00b7 one counter for the node and its devices", next), mono(), pal[Role::text_faint]);
    field_row("seq", std::move(seq));
  } else if (in.device->online) {
    // A payload stamped 5000 with a first metric stamped 4880 shows "120 ms". A negative lag, from
    // a metric stamped after its payload, is not shown.
    if (const auto lag = data_lag_ms(in.session, in.data_topic); lag && *lag >= 0) {
      vantry::TextJob job = one(fmt::format("{} ms", *lag), mono(), pal[Role::text]);
      job.add(" \u00b7 the source read \u2192 DDATA published", mono(), pal[Role::text_faint]);
      field_row("Lag", std::move(job));
    }
  }
  // Values are coloured as stale for a node or device that is down, but not when its birth was not
  // seen, as its state is then shown as unseen and not as dead.
  metrics_table(in, !online && !unseen);
  structured_values(in);
  aliases_note(in);
  findings_notes(in);
  if (in.node.rebirth_reason) {
    vantry::TextJob job = one("A rebirth is due.", vantry::kit_font(12), pal[Role::text]);
    job.add(fmt::format(" {}.", *in.node.rebirth_reason), prop(), pal[Role::text_muted]);
    mqtt_icon_note(repeat.view(), std::move(job), false);
  }
  sequence_section(in);
}

// Prepares everything the drawing needs, shows the panel, and then passes on what the user asked
// for. A null device means the node itself is inspected, which changes the topic, the metrics and
// the header.
void sparkplug_inspector_panel(MqttViewContext& ctx, const mqtt::engine::MqttSessionRecord& session,
                               const mqtt::engine::SparkplugEdgeNode& node, const mqtt::engine::SparkplugDevice* device,
                               const vantry::Palette& palette, const std::vector<PairResult>& findings) {
  const std::string data_topic = device ? device_data_topic(node, *device) : node_data_topic(node);
  const auto& metrics = device ? device->metrics : node.metrics;
  vantry::InspectorHeader header;
  header.title = device ? device->device : node.edge_node;
  header.second = device ? fmt::format("device of {}", node.edge_node) : std::string("edge node");
  header.copy_text = data_topic;
  // Both locals start empty on each call and are bound by reference into the inputs, which is how
  // code holding a const input can still report a click.
  bool rebirth = false;
  std::optional<std::uint64_t> open;
  // The members are filled by position, so this list must keep the order in which
  // NodeInspectorInputs declares them. The inputs refer to locals of this function and must not be
  // kept after it returns.
  const NodeInspectorInputs in{data_topic,
                               ctx.profile.safety == SafetyLevel::read_only,
                               node,
                               rebirth,
                               device,
                               ctx.now_ms,
                               palette,
                               find_birth_packet(session, node, device),
                               session,
                               metrics,
                               session.conn,
                               findings,
                               open};
  // The id holds the profile and not the node, so the nodes and devices of one profile share it.
  const std::string panel = fmt::format("mq-sp-insp/{}", ctx.profile.id);
  const std::string count = fmt::format("{} metrics", metrics.size());
  vantry::InspectorPanel::show(
      panel.c_str(), header,
      [&] {
        // With no item spacing the rows join up, and the gaps are made by the Dummy items. Each
        // push needs its pop in the same callback, or the spacing would leak into what is drawn
        // next.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
        ImGui::Dummy({0, 4});
        sparkplug_node_inspector(in);
        ImGui::Dummy({0, 16});
        ImGui::PopStyleVar();
      },
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 0});
        painted_text("Sparkplug B \u00b7 spBv1.0", vantry::proportional(11), palette[Role::text_faint]);
        ImGui::SameLine(0, 12);
        painted_text(count, vantry::monospace(11), palette[Role::text_faint]);
        ImGui::PopStyleVar();
      });
  // Read after show, so the callbacks must have run by then. The group goes with the node name, as
  // the same edge node name can occur in several groups.
  if (rebirth) ctx.actions.emplace_back(ui_request::OpenRebirthDialog{ctx.profile.id, node.edge_node, node.group});
  if (open) {
    // Looks up the topic of the chosen packet by its number, so that the packets page opens with
    // that topic and packet. If no packet with that number has a topic, the text stays empty.
    std::string topic;
    for (const auto& p : session.packets)
      if (p.number == *open && p.topic) topic = *p.topic;
    ctx.actions.emplace_back(ui_request::OpenPage{PagePreset{PageKind::packets, std::move(topic), *open}, ctx.profile.id, PageKind::packets});
  }
}

// Draws the state of a host application from its record, and its payload from the last message
// kept for the topic. The spacing pushed at the start is popped at the end, so an early return
// between them would leave the style stack unbalanced.
void primary_host_state_pane(std::string_view topic, const mqtt::engine::PrimaryHostState& host,
                             const vantry::Palette& palette, const mqtt::engine::MqttSessionRecord& session) {
  static constexpr auto info = vantry::icon_glyph("info");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  topic_caption(topic);
  field_row("State", state_badge_job(host.online, false, palette));
  field_row("Since", one(date_time_minutes_ms(signed_ms(host.timestamp)), mono(), palette[Role::text]));
  // Fixed wording from the protocol, not read from the captured message.
  field_row("Delivery", one("QoS 1 \u00b7 retained", mono(), palette[Role::text]));
  if (const auto it = session.topics.find(std::string(topic)); it != session.topics.end() && it->second.last) {
    const auto& bytes = it->second.last->payload;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The payload section appears for a JSON object or array. A message that is not JSON, or is a
    // lone value such as true, leaves the section out while the rest of the pane is still drawn.
    // The tree holds its own copy of the text, so nothing in it points into the payload bytes.
    if (const auto value = parse_json_node(text); value && value->container()) {
      kit_section_bar_note("Payload", "JSON, Sparkplug 3.0");
      json_tree_rows(*value, 0, palette);
    }
  }
  vantry::TextJob job = one("STATE is JSON, not protobuf. Edge nodes wait for ", prop(), palette[Role::text_muted]);
  job.add("\"online\": true", mono(), palette[Role::text]);
  job.add(" from their primary host before they publish NBIRTH; when it goes false, they disconnect and look for another server.",
          prop(), palette[Role::text_muted]);
  mqtt_icon_note(info.view(), std::move(job), false);
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// Pushes and pops its own spacing, so it does not depend on primary_host_state_pane having run
// before it.
void host_inspector_footer(const vantry::Palette& palette) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 0});
  painted_text("Sparkplug 3.0 \u00b7 host application", vantry::proportional(11), palette[Role::text_faint]);
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
