#pragma once
// The publishing side panel's content: CreateSubscription as requested and granted, and the
// session's publish loop as rows of styled sections.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "views/publishing/model.hpp"
#include "vantry/granted.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// A value section: style 0 the text colour, 1 faint, 2 accent-hover.
struct ValueSection {
  std::string text;
  std::uint8_t style = 0;
};
struct PublishingField {
  std::string label;
  std::vector<ValueSection> value;
};

// PublishingInterval, MaxKeepAliveCount and LifetimeCount as requested and revised.
std::vector<vantry::GrantRow> publishing_grants(const PublishingModel& model);
// The three settings shown as sent.
std::vector<PublishingField> create_fields(const PublishingModel& model);
// Outstanding Publish, Publish latency, Last message and Republished.
std::vector<PublishingField> session_fields(const PublishingModel& model);
// "9.5 ms", "10.0 ms" for 9.96, "1000 ms" for 999.6, "1.0 s".
std::string latency_text(std::chrono::nanoseconds d);
// The deletion warning's span text, when the server answered a lifetime.
std::optional<std::string> lifetime_span_text(const PublishingModel& model);

// ---- drawing ----

// One text job of the sections at 12.5 pt monospace, each in its style's colour.
vantry::TextJob publishing_value_job(const std::vector<ValueSection>& sections, const vantry::Palette& theme);
// One row of the side panel: a hairline on top, the label at 11 pt, the value wrapping from
// 176 pt; at least 23 pt high.
void publishing_field_row(std::string_view label, vantry::TextJob value, vantry::Color line, vantry::Color label_colour);
// The side panel's body: CreateSubscription as requested and revised, then the session's
// publish loop, its note and the deletion warning.
void publishing_inspector(const PublishingModel& model, const std::string& connection_name,
                          const vantry::Palette& theme);
// "Requested and revised by CreateSubscription", 11 pt faint.
void publishing_inspector_footer(const vantry::Palette& theme);

}  // namespace opc::ui::views
