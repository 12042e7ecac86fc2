#pragma once
// The publishing side panel's content: CreateSubscription as requested and granted, and the
// session's publish loop as rows of styled sections.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "opc/ui/views/publishing/model.hpp"
#include "vantry/granted.hpp"

namespace opc::ui::views {

// A value section: style 0 the text colour, 1 faint.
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

}  // namespace opc::ui::views
