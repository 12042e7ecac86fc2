#pragma once
// The commands of the MQTT engine (from the front end) and of one session (from the engine),
// with the debug notation the engine log uses for a command that was not sent.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "mqtt/engine/config.hpp"
#include "mqtt/engine/sim.hpp"

namespace mqtt::engine {

namespace cmd {
struct Connect {
  std::string conn;
  MqttSessionConfig config;
};
struct Disconnect {
  std::string conn;
  bool with_will = false;
};
struct Remove {
  std::string conn;
};
struct Subscribe {
  std::string conn;
  SubRequest request;
};
struct Unsubscribe {
  std::string conn;
  std::string filter;
};
struct Publish {
  std::string conn;
  Outgoing message;
  std::uint64_t request = 0;
};
struct Rebirth {
  std::string conn;
  std::string group;
  std::string node;
  std::uint64_t request = 0;
};
struct HoldAcks {
  std::string conn;
  bool hold = false;
};
struct ClearPackets {
  std::string conn;
};
struct StartRecording {
  std::string conn;
  std::filesystem::path root;
  std::string name;
};
struct StopRecording {
  std::string conn;
};
struct StartSimulator {
  MqttSimOptions options;
};
struct StopSimulator {};
struct SetSimFault {
  std::uint8_t fault = 0;
  bool enabled = false;
};
// Ends the engine; commands queued behind it are not handled.
struct Shutdown {};
}  // namespace cmd

using MqttEngineCommand =
    std::variant<cmd::Connect, cmd::Disconnect, cmd::Remove, cmd::Subscribe, cmd::Unsubscribe, cmd::Publish, cmd::Rebirth,
                 cmd::HoldAcks, cmd::ClearPackets, cmd::StartRecording, cmd::StopRecording, cmd::StartSimulator,
                 cmd::StopSimulator, cmd::SetSimFault, cmd::Shutdown>;

namespace session_cmd {
struct Subscribe {
  SubRequest request;
};
struct Unsubscribe {
  std::string filter;
};
struct Publish {
  std::optional<std::uint64_t> request;
  Outgoing message;
};
struct Rebirth {
  std::optional<std::uint64_t> request;
  std::string group;
  std::string node;
};
struct HoldAcks {
  bool hold = false;
};
struct Disconnect {
  bool with_will = false;
};
}  // namespace session_cmd

using MqttSessionCommand = std::variant<session_cmd::Subscribe, session_cmd::Unsubscribe, session_cmd::Publish,
                                        session_cmd::Rebirth, session_cmd::HoldAcks, session_cmd::Disconnect>;

// "Publish { request: 5, message: Outgoing { topic: \"a/b\", payload: 3 bytes, qos: 1, … } }":
// the variant name and its fields; byte fields are written as "{n} bytes".
std::string debug_notation(const MqttSessionCommand& command);

}  // namespace mqtt::engine
