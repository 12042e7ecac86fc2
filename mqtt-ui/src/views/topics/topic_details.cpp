/*
 * Draws the inspector for one topic from top to bottom, working out everything again from the
 * session on each call. `topic_inspector` resolves the Sparkplug identity once and passes it to
 * the notices, rows, payload pane and chart, so they agree on what the topic is. The helpers rely
 * on its check that a last message exists and dereference `topic.last` without testing it. What
 * persists between frames lives in the page state, such as the chosen chart metric; clicks become
 * entries in `ctx.actions`.
 */
#include "views/topics/topic_details.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_model.hpp"
#include "views/topics/details_panes.hpp"
#include "views/topics/payload_model.hpp"
#include "views/topics/payload_pane.hpp"
#include "views/topics/publish_model.hpp"
#include "views/topics/publish_section.hpp"

namespace mqtt::ui {
namespace {

using vantry::Role;

// Puts a main text and a fainter one on one line; an empty second text adds no run, so callers can
// pass it unconditionally.
vantry::TextJob pair_job(std::string_view main, std::string_view faint, const vantry::Palette& pal) {
  vantry::TextJob job;
  job.add(main, vantry::proportional(12), pal[Role::text]);
  if (!faint.empty()) job.add(faint, vantry::proportional(12), pal[Role::text_faint]);
  return job;
}

void caption(std::string_view topic, const vantry::Palette& pal) {
  wrapped_job(topic_path_job(vantry::TextJob{}, topic, pal[Role::text], pal[Role::text_faint]));
}

// Needs `topic.last` to be set, which the caller checks first.
void field_rows(MqttViewContext& ctx, const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::TopicEntry& topic,
                const SparkplugIdentity& id, const vantry::Palette& pal) {
  const auto& last = *topic.last;
  const auto [time, ago] = received_texts(last, ctx.now_ms);
  field_row("Received", pair_job(time, ago, pal));
  const auto [qos, note] = qos_retain_texts(topic);
  field_row("QoS \u00b7 retain", pair_job(qos, note, pal));

  const auto subs = subscription_lines(session, topic);
  // With no matching subscription the loop below draws nothing, so a dash keeps the row in place.
  if (subs.empty()) {
    vantry::TextJob none;
    none.add("\u2014", vantry::proportional(12), pal[Role::text_faint]);
    field_row("Subscriptions", std::move(none));
  }
  // Holds the clicked identifier until the rows are done, so the page request is queued once,
  // after drawing.
  std::optional<std::uint32_t> opened;
  for (std::size_t i = 0; i < subs.size(); ++i) {
    vantry::TextJob job;
    job.add(subs[i].text, vantry::proportional(12), pal[Role::link]);
    // Only the first row carries the label: three subscriptions give "Subscriptions" and then two
    // blank labels.
    const vantry::Response row = field_row(i == 0 ? "Subscriptions" : "", std::move(job));
    // The index makes each row's id distinct; with a shared id the rows could not be told apart
    // when clicked.
    const vantry::Response hit = vantry::kit_interact(vantry::kit_id("subscription", static_cast<int>(i)), row.rect, vantry::Sense::click);
    // A subscription without an identifier has nothing to open the page with, so its click is
    // ignored.
    if (hit.clicked && subs[i].identifier) opened = subs[i].identifier;
  }
  const auto [count, rate] = messages_texts(topic, ctx.now_ms);
  field_row("Messages", pair_job(count, rate, pal));
  if (const auto lag = gateway_lag_ms(id, last))
    field_row("Gateway lag", pair_job(fmt::format("{} ms", *lag), " \u00b7 payload timestamp \u2212 metric timestamp (the source read)", pal));
  for (const auto& p : property_lines(last.properties)) field_row(p.name, pair_job(p.value, p.id, pal));
  if (opened) ctx.actions.emplace_back(ui_request::OpenPage{PagePreset{PageKind::subs, {}, *opened}, ctx.profile.id, PageKind::subs});
}

void chart_series(std::string_view topic, std::string_view name, const std::vector<TimeSample>& points, std::int64_t now,
                  const std::vector<MqttTopicMap>& maps, const vantry::Palette& pal) {
  const auto values = sample_two_minutes(points, now);
  topic_chart(topic, name, values, topic_map_unit(maps, topic, name), pal[Role::series1]);
}

// Node and device topics chart a metric's own history and return inside the first branch; other
// topics chart the samples kept on the topic itself.
void chart(TopicsPageState& state, const mqtt::engine::TopicEntry& topic, const SparkplugIdentity& id, std::int64_t now,
           const std::vector<MqttTopicMap>& maps, const vantry::Palette& pal) {
  using T = mqtt::sparkplug::SparkplugMessageType;
  if (id.node_or_device()) {
    const T type = id.topic->message_type;
    // Only births and data are charted; deaths and commands leave here, as does a topic without a
    // resolved record.
    if (!id.device || !(type == T::NBIRTH || type == T::NDATA || type == T::DBIRTH || type == T::DDATA)) return;
    const auto metrics = chartable_metrics(*id.device);
    if (metrics.empty()) return;
    std::vector<std::string> names;
    for (const auto* m : metrics) names.push_back(m->name);
    // The lookup creates an empty entry on first use, after the early returns, so topics with
    // nothing to chart add none.
    std::string& chosen = state.chart_choice[topic.name];
    // The first metric stands in when the stored name is empty or no longer among the chartable
    // ones.
    const mqtt::engine::MetricState* metric = metrics.front();
    for (const auto* m : metrics)
      if (m->name == chosen) metric = m;
    vantry::kit_section_bar("Chart", fmt::format("last 2 min \u00b7 {} as published", metric->name), false);
    // Writes the resolved name back, so the chips start from a metric that exists.
    chosen = metric->name;
    ImGui::Indent(12);
    metric_chips(names, chosen);
    ImGui::Unindent(12);
    ImGui::Dummy({0, 4});
    // Looked up again because the chips can change the choice. After a switch from "temp" to "hum"
    // the chart follows in this frame, while the bar above, already drawn, still says "temp" until
    // the next.
    for (const auto* m : metrics)
      if (m->name == chosen) metric = m;
    const auto points = ordered_points(metric->history);
    // Old points can remain in the history with none inside the window; a note then takes the
    // place of an empty chart.
    if (has_recent_sample(points, now)) {
      chart_series(topic.name, metric->name, points, now, maps, pal);
    } else {
      static constexpr auto hourglass = vantry::icon_glyph("hourglass");
      vantry::TextJob job;
      job.add(fmt::format("Nothing published for {} in the last 2 min.", metric->name), vantry::proportional(12),
              pal[Role::text_muted]);
      mqtt_icon_note(hourglass.view(), std::move(job), false);
    }
    return;
  }
  if (topic.samples.empty()) return;
  // The series is named from the latest payload, so the name, and the unit looked up by it, can
  // change with the next message.
  const std::string name = value_series_name(topic.last->payload);
  vantry::kit_section_bar("Chart", fmt::format("last 2 min \u00b7 {}", name), false);
  chart_series(topic.name, name, ordered_points(topic.samples), now, maps, pal);
}

}  // namespace

void topic_inspector(MqttViewContext& ctx, TopicsPageState& state, const mqtt::engine::MqttSessionRecord& session,
                     const mqtt::engine::TopicEntry& topic, const std::vector<MqttTopicMap>& maps) {
  static constexpr auto info = vantry::icon_glyph("info");
  const vantry::Palette pal = vantry::kit_theme();
  caption(topic.name, pal);
  packets_on_topic_button(ctx, topic.name);
  const SparkplugIdentity id = sparkplug_identity(session, topic.name);
  // Both notices come before the check for a last message, so they can show on a topic with
  // nothing received, and both can show together.
  if (const auto notice = retained_command_notice(topic, id)) {
    // The banner's result reports its button, which is told whether the connection is read-only. A
    // press queues the clearing publish as a dialog request.
    if (status_banner(korv::Severity::error, pal[Role::danger], notice->title, notice->body, true,
                      clear_retained_button(ctx.profile.safety == SafetyLevel::read_only)))
      ctx.actions.emplace_back(ui_request::OpenPublishDialog{clear_retained_publish(ctx.profile.id, topic.name)});
  }
  if (const auto notice = dead_device_notice(id, ctx.now_ms))
    status_banner(korv::Severity::warning, pal[Role::warning], notice->title, notice->body, true);
  // Guards everything below: the field rows and the plain chart read the last message directly. It
  // also means that a topic with no message gets no publish section.
  if (!topic.last) {
    vantry::TextJob job;
    job.add("Nothing received yet.", vantry::proportional(12), pal[Role::text_muted]);
    mqtt_icon_note(info.view(), std::move(job), false);
    return;
  }
  field_rows(ctx, session, topic, id, pal);
  topic_payload_pane(state.payload_view, topic, id, maps);
  chart(state, topic, id, ctx.now_ms, maps, pal);
  publish_section(ctx, state, session, topic);
}

}  // namespace mqtt::ui
