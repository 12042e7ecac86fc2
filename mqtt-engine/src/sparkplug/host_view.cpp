// Applying received Sparkplug B messages to the host view: births, deaths, data, commands,
// bdSeq, the seq check and the rebirth reason; and the view's lookups.
#include <fmt/format.h>

#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "sparkplug/host_state.hpp"

namespace mqtt::engine {
namespace {

using sparkplug::SparkplugMessageType;
using Type = SparkplugMessageType;

// Each message becomes a one-line summary with an alert flag, and on the way it updates the node
// or device it names. After decoding, sparkplug_apply_message finds or creates the node and
// branches on the type: births replace the metric states, data is merged into them, deaths mark
// things offline. One sequence counter per node runs through its own and its devices' messages.
// The first rebirth reason is kept until the next NBIRTH clears it, so that follow-on problems do
// not hide the original one.
void set_reason(SparkplugEdgeNode& node, std::string reason) {
  if (!node.rebirth_reason) node.rebirth_reason = std::move(reason);
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

}  // namespace

std::optional<SeqGap> check_seq(SparkplugEdgeNode& node, std::optional<std::uint64_t> seq, std::string_view message,
                                std::uint64_t now_ms) {
  // A missing or out-of-range number leaves the counter untouched.
  if (!seq || *seq > 255) return std::nullopt;
  const auto got = static_cast<std::uint8_t>(*seq);
  std::optional<SeqGap> gap;
  // With no expected number, as after a birth or death, whatever arrives is accepted as the start.
  if (node.next_seq && *node.next_seq != got) {
    const std::uint8_t expected = *node.next_seq;
    // The last field is the distance modulo 256: expected 254 and got 1 gives 3, for the missing
    // 254, 255 and 0.
    gap = SeqGap{std::string(message), now_ms, expected, got, static_cast<std::uint8_t>(got - expected)};
    node.gaps.push(*gap);
    set_reason(node, fmt::format("seq gap: expected {}, got {}", expected, got));
  }
  node.last_seq = got;
  // Continues from the number received, so one loss is reported once. The cast wraps 255 to 0.
  node.next_seq = static_cast<std::uint8_t>(got + 1);
  return gap;
}

SparkplugMessageInfo sparkplug_apply_message(SparkplugHostView& view, const sparkplug::SparkplugTopic& topic, ByteView payload,
                                             std::uint64_t now_ms) {
  // STATE payloads are JSON and concern a host, so they must leave before the protobuf decoding.
  if (topic.shape == sparkplug::SparkplugTopic::Shape::State) return apply_state_message(view, topic.host_id, payload, now_ms);
  const Type type = topic.message_type;
  const std::string_view type_name = sparkplug::message_type_name(type);
  const std::string& id = topic.device ? *topic.device : topic.edge_node;
  SparkplugMessageInfo info;
  info.message_type = type;
  // Handled before the node lookup, so clearing a retained command neither creates nor touches a
  // node.
  if (payload.empty() && (type == Type::NCMD || type == Type::DCMD)) {
    info.summary = fmt::format("{} {} · empty: clears a retained command", type_name, id);
    return info;
  }
  auto decoded = sparkplug::read_sparkplug_payload(payload);
  if (!decoded) {
    // Counted on the view, as an undecodable payload must not create a node entry.
    ++view.bad_payloads;
    info.summary = fmt::format("{} {} · bad protobuf: {}", type_name, id, decoded.error().message);
    info.alert = true;
    return info;
  }
  const sparkplug::Payload& p = *decoded;
  info.seq = p.seq;
  const auto bd_seq = sparkplug::find_bdseq(p.metrics);
  if (type == Type::NDEATH) {
    info.summary = bd_seq ? fmt::format("NDEATH {} · bdSeq {}", id, *bd_seq) : fmt::format("NDEATH {} · bdSeq ?", id);
  } else {
    const std::size_t n = p.metrics.size();
    info.summary = fmt::format("{} {} · {} metric{}", type_name, id, n, n == 1 ? "" : "s");
    if (p.seq) info.summary += fmt::format(" · seq {}", *p.seq);
  }
  const std::string short_text = fmt::format("{} {}", type_name, id);

  // The group is part of the key, because edge node names may repeat between groups.
  auto key = std::make_pair(topic.group, topic.edge_node);
  auto it = view.nodes.find(key);
  // Any message type that decodes creates the entry, so a node first heard through NDATA is listed
  // before its birth.
  if (it == view.nodes.end()) {
    it = view.nodes.emplace(key, SparkplugEdgeNode{}).first;
    it->second.group = topic.group;
    it->second.edge_node = topic.edge_node;
  }
  SparkplugEdgeNode& node = it->second;
  node.messages += 1;
  node.last_message_ms = now_ms;
  bool problem = false;

  switch (type) {
    case Type::NBIRTH:
      node.online = true;
      node.bd_seq = bd_seq;
      node.born_ms = now_ms;
      node.died_ms.reset();
      node.rebirth_reason.reset();
      node.metrics = birth_metric_states(p, now_ms);
      // A node's birth invalidates its devices until each sends a DBIRTH; their metrics and
      // earlier death times stay.
      for (auto& [name, device] : node.devices) device.online = false;
      // Must precede check_seq, or the birth's number would be compared with the previous
      // session's and reported as a gap.
      node.next_seq.reset();
      info.gap = check_seq(node, p.seq, short_text, now_ms);
      info.alert = false;
      return info;
    case Type::NDEATH:
      // Guards against a late death of an older session: after an NBIRTH with bdSeq 4, an NDEATH
      // with 3 leaves the node online. If either number is missing, the death is applied.
      if (node.bd_seq && bd_seq && *node.bd_seq != *bd_seq) {
        info.summary = fmt::format("NDEATH bdSeq {} ignored: the current NBIRTH has bdSeq {}", *bd_seq, *node.bd_seq);
        node.notes.push(info.summary);
        info.alert = false;
        return info;
      }
      node.online = false;
      node.died_ms = now_ms;
      for (auto& [name, device] : node.devices)
        if (device.online) {
          // Only devices still online are marked, so one that died earlier keeps its own time and
          // cause.
          device.online = false;
          device.died_ms = now_ms;
          device.died_with_node = true;
        }
      // Whatever comes after the death is not measured against the ended session.
      node.next_seq.reset();
      info.alert = true;
      return info;
    case Type::NDATA: {
      if (!node.online) {
        // The message is still processed, so the sequence and any matching metrics stay current.
        set_reason(node, "NDATA before any NBIRTH of " + topic.edge_node);
        problem = true;
      }
      info.gap = check_seq(node, p.seq, short_text, now_ms);
      const auto unplaced = apply_data_metrics(node.metrics, p, now_ms);
      if (!unplaced.empty()) {
        // Has no effect when a reason is already set, for example by the check above.
        set_reason(node, fmt::format("NDATA: {} not in the NBIRTH", joined(unplaced)));
        problem = true;
      }
      break;
    }
    case Type::NCMD:
    // Commands are sent to the node, not by it, so their seq is kept out of the node's counter.
    case Type::DCMD:
      return info;
    case Type::DBIRTH:
    case Type::DDEATH:
    case Type::DDATA: {
      // Without a device in the topic only the node's message count and time have changed.
      if (!topic.device) return info;
      const std::string& device_id = *topic.device;
      if (!node.online) {
        set_reason(node, fmt::format("{} {} before any NBIRTH of {}", type_name, device_id, topic.edge_node));
        problem = true;
      }
      // Devices use the node's counter: NBIRTH 0, DBIRTH 1, NDATA 2 is gapless.
      info.gap = check_seq(node, p.seq, short_text, now_ms);
      // Creates the device on first sight, even for a DDATA or DDEATH that precedes its birth.
      auto [dit, made] = node.devices.try_emplace(device_id);
      SparkplugDevice& device = dit->second;
      if (made) device.device = device_id;
      if (type == Type::DBIRTH) {
        device.online = true;
        device.born_ms = now_ms;
        device.died_ms.reset();
        device.died_with_node = false;
        device.last_data_ms = now_ms;
        device.metrics = birth_metric_states(p, now_ms);
      } else if (type == Type::DDEATH) {
        device.online = false;
        device.died_ms = now_ms;
        device.died_with_node = false;
        // A device's death alerts but gives no reason to ask for a rebirth.
        problem = true;
      } else {
        std::optional<std::string> text;
        // An offline device gets this text alone; the check below requires it to be online, so
        // missing metrics do not replace the more basic cause.
        if (!device.online) text = fmt::format("DDATA {} before its DBIRTH", device_id);
        device.last_data_ms = now_ms;
        const auto unplaced = apply_data_metrics(device.metrics, p, now_ms);
        if (!unplaced.empty() && device.online) text = fmt::format("DDATA {}: {} not in its DBIRTH", device_id, joined(unplaced));
        if (text) {
          set_reason(node, std::move(*text));
          problem = true;
        }
      }
      break;
    }
  }
  // A sequence gap alone is enough for an alert.
  info.alert = problem || info.gap.has_value();
  return info;
}

namespace {

// Unknown means offline with no death recorded, such as a node seen only through NDATA. A device
// that died before its node's new NBIRTH still counts as dead.
SparkplugLife life_of(bool online, const std::optional<std::uint64_t>& died_ms) {
  if (online) return SparkplugLife::Online;
  return died_ms ? SparkplugLife::Dead : SparkplugLife::Unknown;
}

}  // namespace

SparkplugLife sparkplug_life(const SparkplugEdgeNode& node) { return life_of(node.online, node.died_ms); }
SparkplugLife sparkplug_life(const SparkplugDevice& device) { return life_of(device.online, device.died_ms); }

// The pointer refers into the view and is null for an unknown node.
const SparkplugEdgeNode* find_sparkplug_node(const SparkplugHostView& view, std::string_view group, std::string_view edge_node) {
  auto it = view.nodes.find(std::make_pair(std::string(group), std::string(edge_node)));
  return it == view.nodes.end() ? nullptr : &it->second;
}

// Without a device the node's own metrics are searched. Do not keep the pointer across another
// applied message, since a birth replaces the whole list.
const MetricState* find_sparkplug_metric(const SparkplugEdgeNode& node, std::optional<std::string_view> device, std::string_view name) {
  const std::vector<MetricState>* list = &node.metrics;
  if (device) {
    auto it = node.devices.find(std::string(*device));
    if (it == node.devices.end()) return nullptr;
    list = &it->second.metrics;
  }
  for (const auto& m : *list)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace mqtt::engine
