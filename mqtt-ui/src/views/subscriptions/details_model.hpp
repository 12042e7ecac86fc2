#pragma once
// The subscription inspector's model, apart from drawing: the options byte and its table, the
// QoS row's runs, the notes, the matching topics shown, the SUBSCRIBE bytes (logged or
// rebuilt) and the actions its outcomes become.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "actions/ui_request.hpp"
#include "store/profile.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

enum class RunFont : std::uint8_t { mono, mono_medium, prop, semibold };
struct InspectorRun {
  std::string text;
  vantry::Role role = vantry::Role::text;
  RunFont font = RunFont::mono;
  friend bool operator==(const InspectorRun&, const InspectorRun&) = default;
};

// QoS, No Local, Retain As Published and Retain Handling as the MQTT 5 options byte.
std::uint8_t options_byte(const mqtt::SubOptions& options);
// The bits table: bits, option and value of each of the five rows.
std::array<std::array<std::string, 3>, 5> option_rows(const mqtt::SubOptions& options);

// "id 7", or none without an identifier.
std::optional<std::string> subscription_subtitle(const mqtt::engine::SubscriptionRow& row);
// The note of the first saved subscription with the same filter; empty without one.
std::string saved_note(const MqttProfile& profile, std::string_view filter);

// The value of the "QoS" row in its four forms.
std::vector<InspectorRun> qos_row_runs(const mqtt::engine::SubscriptionRow& row, bool is_v5);
// The retain note's one paragraph.
std::string retain_note(const mqtt::SubOptions& options);
// The "$SYS" note stands for a filter longer than three bytes that begins with "$SYS".
bool shows_sys_note(std::string_view filter);

inline constexpr std::size_t matching_topics_shown = 14;
struct MatchingLines {
  std::vector<std::string> topics;  // at most matching_topics_shown
  std::optional<std::string> more;  // "+N more"
};
MatchingLines matching_lines(const std::vector<const mqtt::engine::TopicEntry*>& topics);

// The SUBSCRIBE of the subscription: the logged packet while the log holds it, else one
// rebuilt at the session's level (packet identifier 1); its spans for the hex view.
struct SubscribeBytes {
  std::vector<std::uint8_t> bytes;
  std::optional<std::int64_t> sent_ms;  // the logged packet's time; none when rebuilt
  std::vector<vantry::HexField> spans;
};
SubscribeBytes subscribe_bytes(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::SubscriptionRow& row);
// The rebuilt packet's bytes, empty when it does not encode.
std::vector<std::uint8_t> rebuilt_subscribe(const mqtt::engine::SubscriptionRow& row, bool is_v5);
// "{n} bytes · sent {time}" or "{n} bytes · as it would be sent".
std::string subscribe_section_note(const SubscribeBytes& bytes);

// What the inspector's body reports for one frame.
struct InspectorOutcome {
  std::optional<std::string> open_topic;
  bool unsubscribe = false;
};
// OpenPage for the topic, then the engine's Unsubscribe and ForgetSubscription.
void append_inspector_actions(std::vector<MqttUiRequest>& actions, std::string_view connection, std::string_view filter,
                              const InspectorOutcome& outcome);

}  // namespace mqtt::ui
