#pragma once
// The records the connection dialog's parts hand each other: field messages, scanned serial
// ports, the one outcome of a connection test and the test's state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "module/one_shot.hpp"

namespace mb::ui {

// The field a message is about; its section is `section_of_tag`.
enum class FieldTag : std::uint8_t {
  Name = 0,
  Host = 1,
  Port = 2,
  Unit = 3,
  MaxPerRead = 4,
  SshHost = 5,
  SshPort = 6,
  SshUser = 7,
  SshPassword = 8,
  SshKey = 9,
  SerialPath = 10,
};

// The sections of the dialog, in the order of its section list.
enum class FormSection : std::uint8_t { General = 0, Transport = 1, Ssh = 2, Safety = 3, Advanced = 4 };

// By FieldTag: the section that holds the field.
inline constexpr std::array<FormSection, 11> tag_sections = {
    FormSection::General,  // Name
    FormSection::Transport, FormSection::Transport, FormSection::Transport,  // Host, Port, Unit
    FormSection::Advanced,  // MaxPerRead
    FormSection::Ssh, FormSection::Ssh, FormSection::Ssh, FormSection::Ssh, FormSection::Ssh,  // SshHost … SshKey
    FormSection::Transport,  // SerialPath
};
static_assert(tag_sections.size() == static_cast<std::size_t>(FieldTag::SerialPath) + 1, "one section for each tag");
inline FormSection section_of_tag(FieldTag tag) { return tag_sections[static_cast<std::size_t>(tag)]; }

struct FieldMessage {
  FieldTag tag = FieldTag::Name;
  std::string message;
  bool operator==(const FieldMessage&) const = default;
};

// One listed serial port: `name` is what a profile saves, `path` the device node.
struct ScannedPort {
  std::string name;
  std::string path;
  std::string label;
  std::optional<std::string> usb_id;
  std::optional<std::string> manufacturer;
  std::optional<std::string> serial_number;
  std::optional<std::uint32_t> latency_ms;
  bool permission_denied = false;
  bool operator==(const ScannedPort&) const = default;
};

// The one message of a scan: the ports, or why there is no list.
using PortScanResult = std::variant<std::vector<ScannedPort>, std::string>;

// The one message of a connection test.
struct TestOutcome {
  std::string title;
  std::string detail;
  bool ok = false;
  bool access_denied = false;
  bool operator==(const TestOutcome&) const = default;
};

// The connection test: idle, running (its receiver and label) or done.
struct TestRunning {
  OneShot<TestOutcome>::Receiver receiver;
  std::string label;
};
struct TestIdle {};
using TestState = std::variant<TestIdle, TestRunning, TestOutcome>;

}  // namespace mb::ui
