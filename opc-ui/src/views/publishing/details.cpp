// The publishing side panel: the granted table and the rows of the session's publish loop.
#include "views/publishing/details.hpp"

#include <cmath>

#include <fmt/format.h>

#include "actions/pages.hpp"
#include "views/common/detail_rows.hpp"
#include "views/publishing/legend.hpp"

namespace opc::ui::views {
namespace {

// A missing count stays missing and does not become "0", which would read as a figure the server
// gave.
std::optional<std::string> count_text(std::optional<std::uint32_t> n) {
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

// The missing answer is tested first, so nothing is judged before the server has replied. A count
// that was not asked for can't have been revised and passes as requested; asked 10 and granted 20
// is revised.
vantry::GrantVerdict count_verdict(std::optional<std::uint32_t> asked, std::optional<std::uint32_t> got) {
  if (!got) return vantry::GrantVerdict::none;
  if (!asked || *asked == *got) return vantry::GrantVerdict::as_requested;
  return vantry::GrantVerdict::revised;
}

}  // namespace

// Builds the three rows in a fixed order. The requested side is filled from the model at once,
// while the granted side and the verdict stay empty until the revised values arrive.
std::vector<vantry::GrantRow> publishing_grants(const PublishingModel& m) {
  vantry::GrantVerdict interval = vantry::GrantVerdict::none;
  // The intervals are doubles, so a difference under half a millisecond counts as equal: 100
  // against 100.4 is as requested, 100 against 101 is revised. The counts below are integers and
  // are compared exactly.
  if (m.revised_publishing_ms)
    interval = std::abs(*m.revised_publishing_ms - m.requested_publishing_ms) < 0.5 ? vantry::GrantVerdict::as_requested
                                                                                    : vantry::GrantVerdict::revised;
  std::vector<vantry::GrantRow> rows;
  rows.push_back({.requested = std::to_string(rounded_ms(m.requested_publishing_ms)),
                  .granted = m.revised_publishing_ms
                                 ? std::optional<std::string>(std::to_string(rounded_ms(*m.revised_publishing_ms)))
                                 : std::nullopt,
                  .in_effect = std::nullopt, .name = "PublishingInterval", .unit = " ms", .note = {},
                  .verdict = interval, .requested_faint = 0});
  rows.push_back({.requested = count_text(m.requested_keep_alive), .granted = count_text(m.revised_keep_alive),
                  .in_effect = std::nullopt, .name = "MaxKeepAliveCount", .unit = {}, .note = {},
                  .verdict = count_verdict(m.requested_keep_alive, m.revised_keep_alive), .requested_faint = 0});
  rows.push_back({.requested = count_text(m.requested_lifetime), .granted = count_text(m.revised_lifetime),
                  .in_effect = std::nullopt, .name = "LifetimeCount", .unit = {}, .note = {},
                  .verdict = count_verdict(m.requested_lifetime, m.revised_lifetime), .requested_faint = 0});
  return rows;
}

std::vector<PublishingField> create_fields(const PublishingModel& m) {
  std::vector<ValueSection> notifications{{std::to_string(m.max_notifications), 0}};
  // A figure of 0 means that no limit is set, so a faint second section says so beside the number.
  if (m.max_notifications == 0) notifications.push_back({" no limit", 1});
  return {{"MaxNotificationsPerPublish", std::move(notifications)},
          {"Priority", {{std::to_string(m.priority), 0}}},
          {"PublishingEnabled", {{m.publishing_enabled ? "true" : "false", 0}}}};
}

// The unit is chosen from the unrounded figure, with one decimal below 10 ms and again from a
// second up: 12.3 ms gives "12 ms" and 1500 ms gives "1.5 s".
std::string latency_text(std::chrono::nanoseconds d) {
  const double ms = std::chrono::duration<double, std::milli>(d).count();
  if (ms < 10) return fmt::format("{:.1f} ms", ms);
  if (ms < 1000) return fmt::format("{:.0f} ms", ms);
  return fmt::format("{:.1f} s", ms / 1000);
}

// Returns the same four rows whatever the model holds; a figure that is not there yet becomes a
// faint text instead of a missing row, so the panel does not jump when answers come in.
std::vector<PublishingField> session_fields(const PublishingModel& m) {
  std::vector<PublishingField> out;
  out.push_back({"Outstanding Publish",
                 {{fmt::format("{} requests", m.outstanding_publish), 0},
                  {fmt::format(" shared by {} {}", m.session_subscriptions,
                               m.session_subscriptions == 1 ? "subscription" : "subscriptions"),
                   1}}});
  // Both figures are needed, as they share one text; with either missing the row says there are no
  // answers.
  if (!m.latency_mean || !m.latency_p95)
    out.push_back({"Publish latency", {{"no answers yet", 1}}});
  else
    out.push_back({"Publish latency",
                   {{fmt::format("avg {} · p95 {}", latency_text(*m.latency_mean), latency_text(*m.latency_p95)), 0}}});
  if (!m.last_message) {
    out.push_back({"Last message", {{"none yet", 1}}});
  } else {
    const LastMessage& l = *m.last_message;
    // A keep-alive is shown without a sequence number. Every kind other than data change and
    // keep-alive takes the status change text.
    std::string text = l.kind == PublishingEventKind::DataChange  ? fmt::format("seq {}", l.sequence)
                       : l.kind == PublishingEventKind::KeepAlive ? std::string("keep-alive")
                                                                  : fmt::format("status change · seq {}", l.sequence);
    if (l.republished) text += " · republished";
    text += " · " + utc_clock_ms_text(l.publish_time_ms);
    out.push_back({"Last message", {{std::move(text), 0}}});
  }
  out.push_back({"Republished",
                 {{fmt::format("{} in the last minute", m.republished_last_minute), 0}, {" fetched again", 1}}});
  return out;
}

// The lifetime is a count of publishing intervals, so the span is their product: a count of 60 at
// an effective 500 ms is 30000 ms, which is then put into words. Without a revised count there is
// no span, and the inspector leaves out its warning.
std::optional<std::string> lifetime_span_text(const PublishingModel& m) {
  if (!m.revised_lifetime) return std::nullopt;
  return interval_ms_text(rounded_ms(*m.revised_lifetime * effective_publishing_ms(m)));
}

}  // namespace opc::ui::views

// ---- drawing ----
#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"

namespace opc::ui::views {
namespace {

// Any style beyond 1 and 2 falls back to the normal text colour, style 0 included.
vantry::Color section_colour(std::uint8_t style, const vantry::Palette& theme) {
  switch (style) {
    case 1: return theme[vantry::Role::text_faint];
    case 2: return theme[vantry::Role::accent_hover];
    default: return theme[vantry::Role::text];
  }
}

// Holds an item spacing for as long as the object lives. The destructor takes it off again on
// every way out of the scope, and copying is barred because a copy would pop the style a second
// time.
class ItemSpacing {
 public:
  explicit ItemSpacing(ImVec2 spacing) { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing); }
  ~ItemSpacing() { ImGui::PopStyleVar(); }
  ItemSpacing(const ItemSpacing&) = delete;
  ItemSpacing& operator=(const ItemSpacing&) = delete;
};

}  // namespace

// The job carries no wrap width of its own; publishing_field_row sets it once the row's width is
// known.
vantry::TextJob publishing_value_job(const std::vector<ValueSection>& sections, const vantry::Palette& theme) {
  vantry::TextJob job;
  for (const ValueSection& s : sections) job.add(s.text, vantry::monospace(12.5f), section_colour(s.style, theme));
  return job;
}

void publishing_field_row(std::string_view label, vantry::TextJob value, vantry::Color line, vantry::Color label_colour) {
  const float width = ImGui::GetContentRegionAvail().x;
  // The 188 is the value's start at 176 plus a right margin of 12, so a row 400 wide wraps its
  // value at 212.
  value.wrap_width = std::max(40.0f, width - 188);
  const vantry::Galley v = vantry::kit_layout(std::move(value));
  // The wrapped value sets the height with 4 points above and below: a value 14 high would need 22
  // and gets the minimum of 23, one 40 high gets 48.
  const float height = std::max(v.size.y + 8, 23.0f);
  const vantry::Response row =
      vantry::kit_allocate({width, height}, ImGui::GetID(label.data(), label.data() + label.size()), vantry::Sense::hover);
  // The space is already allocated here, so a row scrolled out of view still counts towards the
  // content height and only its painting is saved.
  if (!row.visible) return;
  const vantry::Painter painter = vantry::Painter::window();
  // The half point puts the hairline on the centre of a pixel row, which keeps it from blurring
  // over two.
  painter.hline(row.rect.Min.x, row.rect.Max.x, std::floor(row.rect.Min.y) + 0.5f, line);
  const vantry::Galley l = vantry::kit_layout_plain(label, vantry::proportional(11), label_colour);
  // 11.5 is half the minimum height, so the label stays level with the first line when the value
  // wraps over several.
  vantry::paint_galley(painter, {row.rect.Min.x + 10, row.rect.Min.y + 11.5f - l.size.y / 2}, l);
  vantry::paint_galley(painter, {row.rect.Min.x + 176, (row.rect.Min.y + row.rect.Max.y - v.size.y) / 2}, v);
}

void publishing_inspector(const PublishingModel& m, const std::string& connection_name, const vantry::Palette& theme) {
  // With no spacing between items the rows touch, so their hairlines and heights alone make up the
  // rhythm of the list.
  const ItemSpacing spacing({0, 0});
  ImGui::Dummy({0, 4});
  vantry::kit_section_bar("CreateSubscription", "requested \xE2\x86\x92 revised", true);
  vantry::GrantedTableResult result;
  vantry::GrantedTable table;
  table.form = vantry::GrantedForm::list;
  // The same 176 at which publishing_field_row starts its values, so the table and the rows below
  // it share one column edge; change both together.
  table.label_width = 176;
  table.id = ImGui::GetID("publishing-grants");
  table.rows = publishing_grants(m);
  table.headers = {{{"property", std::nullopt}, {"requested", std::nullopt}, {"granted", std::nullopt},
                    {"in effect", std::nullopt}, {"note", std::nullopt}}};
  vantry::granted_table(result, table);
  const vantry::Color line = theme[vantry::Role::band], label = theme[vantry::Role::text_muted];
  auto rows = [&](const std::vector<PublishingField>& fields) {
    for (const PublishingField& f : fields) publishing_field_row(f.label, publishing_value_job(f.value, theme), line, label);
  };
  rows(create_fields(m));
  vantry::kit_section_bar("Session", connection_name, false);
  rows(session_fields(m));
  // Kept in a variable because both notes take a view of it.
  const auto info = vantry::icon_glyph("info");
  icon_note(info.view(),
            {{"A PublishRequest waits at the server until it has a message for it, so the latency is how long "
              "requests were held: about the publishing interval times the requests outstanding.",
              false}},
            false, theme);
  if (const auto span = lifetime_span_text(m))
    icon_note(info.view(),
              {{"If ", false}, {*span, true}, {" pass without a PublishRequest the server deletes the subscription.", false}},
              false, theme);
  ImGui::Dummy({0, 16});
}

void publishing_inspector_footer(const vantry::Palette& theme) {
  // Only the horizontal spacing changes; the vertical one is read from the current style before
  // the push and so stays as it was.
  const ItemSpacing spacing({12, ImGui::GetStyle().ItemSpacing.y});
  const vantry::Galley g = vantry::kit_layout_plain("Requested and revised by CreateSubscription",
                                                    vantry::proportional(11), theme[vantry::Role::text_faint]);
  const vantry::Response r = vantry::kit_allocate(g.size, ImGui::GetID("publishing-footer"), vantry::Sense::hover);
  if (r.visible) vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
}

}  // namespace opc::ui::views
