#pragma once
// The canned sample data of the demo front ends: per protocol kind the sample connections with
// their status cells, crumbs and explorer rows, and the recordings, project items, actions and
// problems that refer to them. Every builder returns a new list; nothing is read from a file or
// taken from the clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/action.hpp"
#include "korv/records.hpp"

namespace korvel {

// One mark right of an explorer row's label.
struct DemoBadge {
  enum class Kind : std::uint8_t {
    muted,          // muted 11 pt text
    muted_mono,     // muted 12 pt monospace text
    danger_label,   // a glyph and the label in the danger colour
    warning_label,  // the same in the warning colour
    warning_text,   // warning text
    glyph,          // a glyph alone in the tone's colour
  };
  Kind kind = Kind::muted;
  korv::Tone tone = korv::Tone::neutral;  // a glyph alone's; neutral is the faint colour
  std::string text;  // a glyph for the label kinds and a glyph alone
  std::string label;
  friend bool operator==(const DemoBadge&, const DemoBadge&) = default;
};

// One row under a sample connection in the explorer; it opens the tab (view, connection, item).
struct DemoNavEntry {
  std::vector<DemoBadge> badges;
  std::string view;
  std::string icon;  // a glyph of the icon font
  std::string label;
  std::uint64_t depth = 2;
  std::optional<std::string> item;
  std::optional<std::string> chip;
  bool mono = false;
};

struct DemoSession {
  std::string id;
  std::string name;
  std::string initials;
  std::string color;
  std::string site;
  std::string summary;
  std::vector<korv::StatusCell> cells;
  std::vector<korv::StatusCell> endpoint_cells;
  std::vector<korv::Crumb> crumbs;
  std::vector<DemoNavEntry> children;
  std::string default_view = "server";
  std::optional<std::string> default_item;
  bool live_plant = false;
  bool read_only = false;
  korv::ConnStatus status = korv::ConnStatus::offline;
};

// The host names of the samples (hosts of the reserved example domains).
inline constexpr std::string_view demo_bastion_host = "bastion.example.net";

// The action-id prefix of an action that opens a tab: "open:" view ":" connection ":" item.
std::string demo_open_target(std::string_view view, std::string_view connection, std::optional<std::string_view> item);

// The sample connection sets.
std::vector<DemoSession> demo_modbus_buses();
std::vector<DemoSession> demo_opcua_sessions();
std::vector<DemoSession> demo_mqtt_sessions();
// The set of a kind: 0 Modbus, 1 OPC UA, any other MQTT.
std::vector<DemoSession> demo_sessions(korv::ProtocolKind kind);

// Per-kind lists: 0 Modbus, 1 OPC UA, any other value MQTT.
std::vector<korv::RecordingEntry> demo_recordings(korv::ProtocolKind kind);
std::vector<korv::ProjectItem> demo_project_items(korv::ProtocolKind kind);
std::vector<korv::Action> demo_actions(korv::ProtocolKind kind);
std::vector<korv::Problem> demo_problems(korv::ProtocolKind kind);

// Record builders.
DemoSession demo_session_new(std::string id, std::string name, std::string initials, std::string color,
                             std::string site, bool live_plant, bool read_only, korv::ConnStatus status);
std::vector<DemoNavEntry> demo_mqtt_nav(bool with_simulator, std::string session_badge, std::string topics_badge,
                                        std::vector<DemoNavEntry> extra_rows, std::string packets_badge,
                                        std::string subscriptions_badge);
std::vector<DemoNavEntry> demo_opcua_nav(bool with_simulator, bool with_alarms_and_history,
                                         std::vector<DemoNavEntry> extra_rows);
std::vector<DemoNavEntry> demo_modbus_nav(std::string bus_text, std::vector<DemoNavEntry> device_rows);
std::vector<korv::StatusCell> demo_mqtt_cells(std::string rate, std::string keep_alive);
std::vector<korv::StatusCell> demo_opcua_cells(std::string identity, std::string latency);
korv::RecordingEntry demo_recording(std::string id, std::string connection, std::string name, std::string started,
                                    std::string duration, std::string summary);
korv::ProjectItem demo_project_item(std::string kind_label, std::string file, std::string title,
                                    std::optional<std::string> connection, std::uint64_t count,
                                    korv::ProtocolKind kind, std::string view);
korv::Problem demo_problem(korv::Severity severity, std::string connection, std::string title, std::string subject,
                           std::string detail, std::optional<korv::TabRef> tab,
                           std::optional<korv::ProblemAction> action);
korv::TabRef demo_tab_ref(std::string view, std::string connection, std::optional<std::string> item);

// The name of a sample connection id (Modbus, then OPC UA, then MQTT), else the id itself.
std::string demo_session_name(std::string_view id);

// "Filter F-201" for "Filtration.F201": the word by the segment's first letter, the letter, a
// hyphen and the rest.
std::string demo_object_label(std::string_view object_path);

}  // namespace korvel
