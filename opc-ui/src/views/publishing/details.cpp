// The publishing side panel: the granted table and the rows of the session's publish loop.
#include "opc/ui/views/publishing/details.hpp"

#include <cmath>

#include <fmt/format.h>

#include "opc/ui/app/pages.hpp"
#include "opc/ui/views/detail_rows.hpp"
#include "opc/ui/views/publishing/legend.hpp"

namespace opc::ui::views {
namespace {

std::optional<std::string> count_text(std::optional<std::uint32_t> n) {
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

vantry::GrantVerdict count_verdict(std::optional<std::uint32_t> asked, std::optional<std::uint32_t> got) {
  if (!got) return vantry::GrantVerdict::none;
  if (!asked || *asked == *got) return vantry::GrantVerdict::as_requested;
  return vantry::GrantVerdict::revised;
}

}  // namespace

std::vector<vantry::GrantRow> publishing_grants(const PublishingModel& m) {
  vantry::GrantVerdict interval = vantry::GrantVerdict::none;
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
  if (m.max_notifications == 0) notifications.push_back({" no limit", 1});
  return {{"MaxNotificationsPerPublish", std::move(notifications)},
          {"Priority", {{std::to_string(m.priority), 0}}},
          {"PublishingEnabled", {{m.publishing_enabled ? "true" : "false", 0}}}};
}

std::string latency_text(std::chrono::nanoseconds d) {
  const double ms = std::chrono::duration<double, std::milli>(d).count();
  if (ms < 10) return fmt::format("{:.1f} ms", ms);
  if (ms < 1000) return fmt::format("{:.0f} ms", ms);
  return fmt::format("{:.1f} s", ms / 1000);
}

std::vector<PublishingField> session_fields(const PublishingModel& m) {
  std::vector<PublishingField> out;
  out.push_back({"Outstanding Publish",
                 {{fmt::format("{} requests", m.outstanding_publish), 0},
                  {fmt::format(" shared by {} {}", m.session_subscriptions,
                               m.session_subscriptions == 1 ? "subscription" : "subscriptions"),
                   1}}});
  if (!m.latency_mean || !m.latency_p95)
    out.push_back({"Publish latency", {{"no answers yet", 1}}});
  else
    out.push_back({"Publish latency",
                   {{fmt::format("avg {} · p95 {}", latency_text(*m.latency_mean), latency_text(*m.latency_p95)), 0}}});
  if (!m.last_message) {
    out.push_back({"Last message", {{"none yet", 1}}});
  } else {
    const LastMessage& l = *m.last_message;
    std::string text = l.kind == 0   ? fmt::format("seq {}", l.sequence)
                       : l.kind == 1 ? std::string("keep-alive")
                                     : fmt::format("status change · seq {}", l.sequence);
    if (l.republished) text += " · republished";
    text += " · " + utc_clock_ms_text(l.publish_time_ms);
    out.push_back({"Last message", {{std::move(text), 0}}});
  }
  out.push_back({"Republished",
                 {{fmt::format("{} in the last minute", m.republished_last_minute), 0}, {" fetched again", 1}}});
  return out;
}

std::optional<std::string> lifetime_span_text(const PublishingModel& m) {
  if (!m.revised_lifetime) return std::nullopt;
  return interval_ms_text(rounded_ms(*m.revised_lifetime * effective_publishing_ms(m)));
}

}  // namespace opc::ui::views
