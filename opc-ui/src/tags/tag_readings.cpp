/*
 * Reads the model to answer three questions about an OPC UA tag: its current reading, the page to
 * show for it and whether a write may begin. Each starts from the tag's stored node text, finds
 * the connection, and resolves the text against that connection's present namespaces, so the index
 * is worked out anew on every call. Readings come from rows that subscriptions have already
 * filled; nothing here sends a request. Where no reading can be given although the connection
 * exists, the result is a no_value entry with a message.
 */
#include "tags/tag_readings.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "opc/codec/encoder.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"
#include "opc/nodeid/node_id.hpp"
#include "actions/node_texts.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "model/text/value_text.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

// A reading without a value: the message says why, and the time is the moment of asking, since
// there is no source time.
korv::TagValue noted(std::string note, std::int64_t now_ms) {
  korv::TagValue v;
  v.message = std::move(note);
  v.time_ms = now_ms;
  v.status = korv::ValueStatus::no_value;
  return v;
}

// Gives the encoded bytes as text such as "01 FF". A value that cannot be encoded gives an empty
// string, so the reading still appears without its raw form.
std::string hex_pairs(const VariantValue& value) {
  auto bytes = encode_value_bytes(value);
  if (!bytes) return {};
  std::string out;
  for (std::uint8_t b : *bytes) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", b);
  }
  return out;
}

const std::vector<std::string>& namespaces_of(const LiveConnection& c) {
  static const std::vector<std::string> none;
  return c.namespaces ? *c.namespaces : none;
}

// Called after resolving has failed. For "nsu=urn:x;s=A" the semicolon is at 9, so the 5
// characters from 4, "urn:x", are named as the missing namespace.
std::string node_text_problem(const LiveConnection& c, const std::string& text) {
  if (text.starts_with("nsu=")) {
    if (auto semi = text.find(';'); semi != std::string::npos)
      return c.name + " has no namespace " + text.substr(4, semi - 4);
  }
  return text + " is not a NodeId";
}

// The top two bits of a StatusCode are its severity. 0x80340000 >> 30 is 2, which is bad, and the
// value 3 is treated as bad as well.
korv::ValueStatus quality(std::uint32_t status) {
  switch (status >> 30) {
    case 0: return korv::ValueStatus::good;
    case 1: return korv::ValueStatus::uncertain;
    default: return korv::ValueStatus::bad;
  }
}

// The two demonstration values of the capture fixture's water plant.
std::optional<korv::TagValue> fixture_value(const std::string& node, std::int64_t now_ms) {
  double value = 0;
  std::int64_t t_ms = 0;
  if (node == "nsu=urn:example:water-plant;s=Intake.P101.Speed") {
    // Rounds the time down to a half-second step, so calls within one step return the same value
    // and timestamp: 1234 becomes 1000.
    t_ms = now_ms - now_ms % 500;
    const double t = static_cast<double>(t_ms) / 1000.0;
    // Two sine waves around 1462 keep the value between 1443.5 and 1480.5. Multiplying by 100,
    // rounding and dividing by 100 leaves two decimals.
    value = std::round(100 * (2.5 * std::sin(t / 3) + 16 * std::sin(t / 41) + 1462)) / 100;
  } else if (node == "nsu=urn:example:water-plant;s=Storage.T301.Level") {
    // This value changes once a second and stays between 6.78 and 7.12.
    t_ms = now_ms - now_ms % 1000;
    const double t = static_cast<double>(t_ms) / 1000.0;
    value = std::round(100 * (0.17 * std::sin(t / 300) + 6.95)) / 100;
  } else {
    return std::nullopt;
  }
  korv::TagValue v;
  // The raw bytes are made from the rounded value, so the two forms agree.
  v.raw = hex_pairs(VariantValue::scalar(W::make<W::Double>(value)));
  v.value = value;
  v.decodings = {};
  v.time_ms = t_ms;
  v.status = korv::ValueStatus::good;
  v.note = std::nullopt;
  return v;
}

// UInt64 is the one integer type used here that can exceed Int64, so it alone is clamped. The
// others convert without loss.
template <class T>
std::int64_t exact(T x) {
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                     : static_cast<std::int64_t>(x);
  } else {
    return static_cast<std::int64_t>(x);
  }
}

}  // namespace

std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>> reading_value(const VariantValue& value) {
  const W* s = value.as_scalar();
  // Arrays and other non-scalar values have no matching alternative in the result and are shown as
  // text.
  if (s == nullptr) return wire_variant_text(value);
  switch (s->tag()) {
    case W::Boolean: return *s->get_if<W::Boolean>();
    case W::SByte: return exact(*s->get_if<W::SByte>());
    case W::Byte: return exact(*s->get_if<W::Byte>());
    case W::Int16: return exact(*s->get_if<W::Int16>());
    case W::UInt16: return exact(*s->get_if<W::UInt16>());
    case W::Int32: return exact(*s->get_if<W::Int32>());
    case W::UInt32: return exact(*s->get_if<W::UInt32>());
    case W::Int64: return exact(*s->get_if<W::Int64>());
    case W::UInt64: return exact(*s->get_if<W::UInt64>());
    case W::Float: return static_cast<double>(*s->get_if<W::Float>());
    case W::Double: return *s->get_if<W::Double>();
    // A null String reads as an empty one, and a null ByteString below as no bytes, so the result
    // does not tell null from empty.
    case W::String: return s->get_if<W::String>()->value_or(std::string());
    case W::ByteString: {
      const auto& b = *s->get_if<W::ByteString>();
      return b ? std::vector<std::uint8_t>(b->begin(), b->end()) : std::vector<std::uint8_t>{};
    }
    default: return wire_variant_text(value);
  }
}

std::string status_explanation(std::uint32_t status) {
  const auto name = status_code_name(status);
  // The low 16 bits hold flags and not the code, so they are cleared: 0x80AB1234 gives
  // "Bad_0x80AB0000". tag_reading calls this only from 0x40000000 up, so there the choice is
  // between uncertain and bad.
  if (!name) return fmt::format("{}_0x{:08X}", (status >> 30) == 1 ? "Uncertain" : "Bad", status & 0xFFFF0000u);
  static const std::pair<std::string_view, std::string_view> explained[] = {
      {"Bad_NotReadable", "the node's AccessLevel lacks CurrentRead"},
      {"Bad_NodeIdUnknown", "the server has no such node"},
      {"Bad_NodeIdInvalid", "the server does not take this NodeId"},
      {"Bad_NoCommunication", "the server has lost the device"},
      {"Bad_CommunicationError", "the server has lost the device"},
      {"Bad_UserAccessDenied", "this session's user may not read it"},
      {"Bad_AttributeIdInvalid", "this node has no Value: it is not a Variable"},
  };
  for (const auto& [n, text] : explained) {
    if (n == *name) return std::string(n) + ": " + std::string(text);
  }
  // A known code without an entry in the table keeps its bare name.
  return std::string(*name);
}

std::optional<korv::TagValue> tag_reading(const LiveModel& model, const korv::Tag& tag, bool fixture, std::int64_t now_ms) {
  const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value);
  if (ua == nullptr) return std::nullopt;
  const LiveConnection* c = find_connection(model, tag.connection);
  if (c == nullptr) return std::nullopt;
  // Comes before the state check, so the demonstration values appear even while this connection is
  // not connected. Other nodes go on to the normal lookup.
  if (fixture && c->id == "wtp") {
    if (auto v = fixture_value(ua->node, now_ms)) return v;
  }
  // Rows may still hold values from before a disconnect, so the state is tested before any row is
  // read.
  if (c->state != StateCode::Connected) return noted(c->state_label, now_ms);
  auto node = resolve_node_id_text(ua->node, namespaces_of(*c));
  if (!node) return noted(node_text_problem(*c, ua->node), now_ms);
  for (const SubscriptionModel& s : c->subscriptions) {
    if (s.events) continue;
    for (const SubscriptionRow& r : s.rows) {
      // The first matching row in subscription order decides the reading; later rows for the same
      // node are not looked at.
      if (r.node != *node) continue;
      // This status marks a row still waiting for its first notification. Without the test it
      // would be shown as a bad reading.
      if (r.status == bad_waiting_for_initial_data) return noted("Subscribing\xE2\x80\xA6", now_ms);
      korv::TagValue v;
      // A row can carry a status without a value. The raw and value fields then keep their
      // defaults, while the note, time and quality are still filled in.
      if (r.value) {
        v.raw = hex_pairs(*r.value);
        v.value = reading_value(*r.value);
      }
      // 0x40000000 is the lowest uncertain code, so good readings get no note.
      if (r.status >= 0x40000000u) v.note = status_explanation(r.status);
      v.time_ms = r.source_ms;
      v.status = quality(r.status);
      return v;
    }
  }
  // No row matched. Outside the fixture the tag is reported as still being subscribed; on the
  // fixture the message says that nothing watches the node.
  return noted(fixture ? "No subscription watches this node" : "Subscribing\xE2\x80\xA6", now_ms);
}

std::optional<korv::TabRef> tag_page(const LiveModel& model, const korv::Tag& tag) {
  const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value);
  if (ua == nullptr) return std::nullopt;
  const LiveConnection* c = find_connection(model, tag.connection);
  if (c == nullptr) return std::nullopt;
  auto node = resolve_node_id_text(ua->node, namespaces_of(*c));
  // The page takes the index form, which fits only the current namespace array. If the text does
  // not resolve or the connection is down, the server page is used.
  if (node && c->state == StateCode::Connected) return page_panel(NodePage{c->id, node_id_text(*node)});
  return page_panel(ServerPage{c->id});
}

std::expected<TagWriteTarget, std::string> check_tag_write(
    const LiveModel& model, const korv::Tag& tag, const std::function<std::optional<bool>(const NodeId&)>& writable) {
  const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value);
  if (ua == nullptr) return std::unexpected(std::string("Not an OPC UA address"));
  const LiveConnection* c = find_connection(model, tag.connection);
  if (c == nullptr) return std::unexpected(tag.connection + " is not an OPC UA connection");
  // The checks run from the connection to the node, so the user sees the most basic obstacle
  // first, and the callback runs only with a resolved node.
  if (c->state != StateCode::Connected) return std::unexpected("Connect " + c->name + " first");
  if (c->write_guard == WriteGuard::ReadOnly)
    return std::unexpected(c->name + " is read-only: writes are hidden for this connection");
  auto node = resolve_node_id_text(ua->node, namespaces_of(*c));
  if (!node) return std::unexpected(node_text_problem(*c, ua->node));
  // An empty callback skips this check, and an AccessLevel not yet read does not refuse the write.
  // Only a definite false does.
  if (writable) {
    if (auto w = writable(*node); w && !*w)
      return std::unexpected(tag.label + " is not writable: its AccessLevel lacks CurrentWrite");
  }
  return TagWriteTarget{c->id, *node, node_id_text(*node)};
}

}  // namespace opc::ui
