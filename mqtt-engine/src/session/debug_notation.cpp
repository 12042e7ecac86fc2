// The debug notation of session commands for the engine log: fields by name, bytes by count.
#include <fmt/format.h>

#include "mqtt/engine/commands.hpp"

namespace mqtt::engine {
namespace {

// Shows whether a number is there at all: 7 becomes Some(7), so a present 0 reads Some(0) and
// differs from None.
std::string opt(const std::optional<std::uint64_t>& v) { return v ? fmt::format("Some({})", *v) : std::string("None"); }

std::string sub_options(const SubOptions& o) {
  // Doubled braces are fmt's way to write a single one. The cast prints the QoS as its number.
  return fmt::format("SubOptions {{ qos: {}, no_local: {}, retain_as_published: {}, retain_handling: {} }}", static_cast<int>(o.qos),
                     o.no_local, o.retain_as_published, o.retain_handling);
}

}  // namespace

// Each command has its own overload and there is no catch-all, so a new command fails to compile
// until its notation is written here.
std::string debug_notation(const MqttSessionCommand& command) {
  struct Visitor {
    std::string operator()(const session_cmd::Subscribe& c) const {
      return fmt::format("Subscribe(SubRequest {{ filter: \"{}\", opts: {}, id: {} }})", c.request.filter, sub_options(c.request.opts),
                         c.request.id ? fmt::format("Some({})", *c.request.id) : std::string("None"));
    }
    std::string operator()(const session_cmd::Unsubscribe& c) const { return fmt::format("Unsubscribe(\"{}\")", c.filter); }
    std::string operator()(const session_cmd::Publish& c) const {
      // Payload and properties appear only as counts, which keeps message contents out of the log
      // and its lines short; the topic is written whole. A 2 KB payload reads as 2048 bytes.
      return fmt::format("Publish {{ request: {}, message: Outgoing {{ topic: \"{}\", payload: {} bytes, qos: {}, retain: {}, props: {} }} }}",
                         opt(c.request), c.message.topic, c.message.payload.size(), c.message.qos, c.message.retain,
                         c.message.props.size());
    }
    std::string operator()(const session_cmd::Rebirth& c) const {
      return fmt::format("Rebirth {{ request: {}, group: \"{}\", node: \"{}\" }}", opt(c.request), c.group, c.node);
    }
    std::string operator()(const session_cmd::HoldAcks& c) const { return fmt::format("HoldAcks({})", c.hold); }
    std::string operator()(const session_cmd::Disconnect& c) const { return fmt::format("Disconnect {{ with_will: {} }}", c.with_will); }
  };
  return std::visit(Visitor{}, command);
}

}  // namespace mqtt::engine
