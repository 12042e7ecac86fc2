/*
 * Reduces the bytes of one message to a MessageDigest. message_digest dissects the chunk once, and
 * the rest reads the resulting value tree through lookups that accept a null structure, so a
 * missing field ends as "?", a zero count or an empty text instead of a crash. A recursive walk
 * over the body gathers the worst status and the overflow count first, because the publish summary
 * needs the latter. The service name then picks the summary text, and the two publish helpers also
 * write subscription ids, sequence number and keep-alive flag into the digest.
 */
#include "trace/message_digest.hpp"

#include <cmath>

#include <fmt/format.h>

#include "opc/codec/dissector.hpp"
#include "opc/codec/status_codes.hpp"
#include "actions/pages.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_status.hpp"
#include "trace/checks.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

// The top two bits of a status code hold its severity: 00 is Good, 01 Uncertain, and anything from
// 0x80000000 up counts as Bad here because it is neither of the two.
bool is_good(std::uint32_t code) { return code < 0x40000000u; }
bool is_uncertain(std::uint32_t code) { return (code >> 30) == 1; }

// Null in, null out, and null for a value of another kind, so calls can be nested without checks
// between them.
const Structure* as_structure(const WireValue* v) {
  if (v == nullptr) return nullptr;
  if (const auto* s = v->get_if<W::Structure>()) return s->get();
  return nullptr;
}

// The returned pointer points into the structure's tree and is valid only as long as the decoded
// message is.
const WireValue* field(const Structure* s, std::string_view name) { return s ? find_field(*s, name) : nullptr; }

// The wire type must match exactly: a field that holds an Int32 gives none here, just like a
// missing one. The other typed getters work the same way.
std::optional<std::uint32_t> u32_field(const Structure* s, std::string_view name) {
  if (const WireValue* v = field(s, name)) {
    if (const auto* n = v->get_if<W::UInt32>()) return *n;
  }
  return std::nullopt;
}

std::optional<std::int32_t> i32_field(const Structure* s, std::string_view name) {
  if (const WireValue* v = field(s, name)) {
    if (const auto* n = v->get_if<W::Int32>()) return *n;
  }
  return std::nullopt;
}

std::optional<double> double_field(const Structure* s, std::string_view name) {
  if (const WireValue* v = field(s, name)) {
    if (const auto* n = v->get_if<W::Double>()) return *n;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> status_field(const Structure* s, std::string_view name) {
  if (const WireValue* v = field(s, name)) {
    if (const auto* n = v->get_if<W::StatusCode>()) return n->code;
  }
  return std::nullopt;
}

// The elements of an array field; null for a missing, null or other-kind field.
const std::vector<WireValue>* array_field(const Structure* s, std::string_view name) {
  if (const WireValue* v = field(s, name)) {
    // Checks the kind, then the box, then the optional list, since a null array on the wire has no
    // element list at all, unlike an empty one.
    if (const auto* a = v->get_if<W::Array>(); a && *a && (*a)->values) return &*(*a)->values;
  }
  return nullptr;
}

std::size_t array_length(const Structure* s, std::string_view name) {
  const auto* a = array_field(s, name);
  return a ? a->size() : 0;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", number_text(static_cast<double>(n), 0), n == 1 ? one : many);
}

std::string interval_text(std::optional<double> ms) {
  if (!ms) return "?";
  // Rounding and clamping come before the cast because converting an out-of-range double to an
  // unsigned integer is undefined. So 499.6 gives 500, -5 gives 0, NaN gives 0 and infinity gives
  // 4294967295.
  double r = std::isnan(*ms) ? 0.0 : std::round(*ms);
  r = std::clamp(r, 0.0, 4294967295.0);
  return interval_ms_text(static_cast<std::uint32_t>(r));
}

std::string opt_text(std::optional<std::uint32_t> v) { return v ? fmt::format("{}", *v) : std::string("?"); }

// The NodeId text of a single-element list's "NodeId"; none otherwise.
std::optional<std::string> single_node_text(const std::vector<WireValue>* list) {
  if (list == nullptr || list->size() != 1) return std::nullopt;
  if (const WireValue* node = field(as_structure(&list->front()), "NodeId")) {
    if (const auto* id = node->get_if<W::NodeId>()) return node_id_text(*id);
  }
  return std::nullopt;
}

// A list of exactly one node shows its id; otherwise, or if that node has no readable NodeId, the
// count is shown, with "0 nodes" for a missing list.
std::string single_or_count(const Structure* body, std::string_view list_name) {
  const auto* list = array_field(body, list_name);
  if (auto one = single_node_text(list)) return *one;
  return counted(list ? list->size() : 0, "node", "nodes");
}

std::string read_request_summary(const Structure* body) {
  const auto* list = array_field(body, "NodesToRead");
  std::string attribute = "?";
  if (list && !list->empty()) {
    // Only the first node's attribute is looked up, also when the list is longer. An id outside 1
    // to 27 leaves the "?".
    if (auto id = u32_field(as_structure(&list->front()), "AttributeId"); id && *id >= 1 && *id <= 27) {
      attribute = attribute_name(*id);
    }
  }
  if (auto one = single_node_text(list)) return fmt::format("{} · {}", *one, attribute);
  return fmt::format("{} · {}", counted(list ? list->size() : 0, "node", "nodes"), attribute);
}

// Adds up the references of all results, so results with 3 and 4 references read "7 references".
// One non-empty continuation point among them is enough for "more".
std::string browse_response_summary(const Structure* body) {
  std::uint64_t total = 0;
  bool more = false;
  if (const auto* results = array_field(body, "Results")) {
    for (const WireValue& r : *results) {
      const Structure* s = as_structure(&r);
      total += array_length(s, "References");
      if (const WireValue* cp = field(s, "ContinuationPoint")) {
        if (const auto* b = cp->get_if<W::ByteString>(); b && *b && !(*b)->empty()) more = true;
      }
    }
  }
  return counted(total, "reference", "references") + (more ? " · more" : "");
}

// An acknowledgement counts only if both its numbers are readable. One gives "ack sub 5 seq 12",
// two give "2 acknowledged". The subscription ids go to the digest in message order, and
// duplicates are kept.
std::string publish_request_summary(const Structure* body, MessageDigest& d) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  if (const auto* acks = array_field(body, "SubscriptionAcknowledgements")) {
    for (const WireValue& a : *acks) {
      const Structure* s = as_structure(&a);
      auto sub = u32_field(s, "SubscriptionId");
      auto seq = u32_field(s, "SequenceNumber");
      if (sub && seq) {
        d.subscription_ids.push_back(*sub);
        pairs.emplace_back(*sub, *seq);
      }
    }
  }
  if (pairs.size() == 1) return fmt::format("ack sub {} seq {}", pairs[0].first, pairs[0].second);
  if (pairs.size() > 1) return fmt::format("{} acknowledged", pairs.size());
  return "no acknowledgements";
}

std::string publish_response_summary(const Structure* body, MessageDigest& d, std::uint64_t overflow) {
  const auto sub = u32_field(body, "SubscriptionId");
  if (sub) d.subscription_ids.push_back(*sub);
  const std::string sub_text = sub ? fmt::format("sub {}", *sub) : std::string("sub ?");
  const Structure* message = as_structure(field(body, "NotificationMessage"));
  // Stored before the keep-alive test because both outcomes need it: in a keep-alive it is the
  // number the next notification will carry, not one already used.
  d.sequence_number = u32_field(message, "SequenceNumber");
  const auto* list = array_field(message, "NotificationData");
  // A response without notification data is a keep-alive; a missing message or a null list ends
  // here too.
  if (list == nullptr || list->empty()) {
    d.keep_alive = true;
    return fmt::format("{} · keep-alive · next seq {}", sub_text, opt_text(d.sequence_number));
  }
  std::string text = fmt::format("{} · seq {}", sub_text, opt_text(d.sequence_number));
  std::uint64_t values = 0, events = 0;
  bool status_change = false;
  for (const WireValue& item : *list) {
    const auto* eo = item.get_if<W::ExtensionObject>();
    // Skips entries whose body was not decoded, as there is nothing in them to count.
    if (eo == nullptr || !*eo || !(*eo)->decoded) continue;
    const Structure& s = *(*eo)->decoded;
    if (s.type_name == "EventNotificationList") events += array_length(&s, "Events");
    else if (s.type_name == "DataChangeNotification") values += array_length(&s, "MonitoredItems");
    else if (s.type_name == "StatusChangeNotification") status_change = true;
  }
  if (values > 0) text += " · " + counted(values, "value", "values");
  if (events > 0) text += " · " + counted(events, "event", "events");
  if (status_change) text += " · status change";
  if (overflow > 0) text += fmt::format(" · {} overflow", overflow);
  return text;
}

std::string items_summary(const Structure* body, std::string_view list_name) {
  return fmt::format("sub {} · {}", opt_text(u32_field(body, "SubscriptionId")),
                     counted(array_length(body, list_name), "item", "items"));
}

// Dispatches on the service name; an unlisted service gives an empty summary. Only the publish
// branches touch the digest, and only PublishResponse uses the overflow count, which must
// therefore be complete before the call.
std::string summary_of(std::string_view service, const Structure* body, MessageDigest& d, std::uint64_t overflow) {
  if (service == "ReadRequest") return read_request_summary(body);
  if (service == "CallRequest") return counted(array_length(body, "MethodsToCall"), "method", "methods");
  if (service == "ReadResponse") {
    const auto* results = array_field(body, "Results");
    if (results && results->size() == 1) return data_value_brief(results->front());
    return counted(results ? results->size() : 0, "value", "values");
  }
  if (service == "WriteRequest") return single_or_count(body, "NodesToWrite");
  if (service == "BrowseRequest") return single_or_count(body, "NodesToBrowse");
  if (service == "CallResponse" || service == "WriteResponse") {
    return counted(array_length(body, "Results"), "result", "results");
  }
  if (service == "ServiceFault") return "the request failed";
  if (service == "BrowseResponse" || service == "BrowseNextResponse") return browse_response_summary(body);
  if (service == "PublishRequest") return publish_request_summary(body, d);
  if (service == "PublishResponse") return publish_response_summary(body, d, overflow);
  if (service == "BrowseNextRequest") {
    return counted(array_length(body, "ContinuationPoints"), "continuation point", "continuation points");
  }
  if (service == "OpenSecureChannelRequest") {
    const auto type = i32_field(body, "RequestType");
    // An empty optional compares unequal to both numbers, so a missing RequestType falls through
    // to the empty text.
    if (type == 0) return "issue";
    if (type == 1) return "renew";
    return {};
  }
  if (service == "OpenSecureChannelResponse") {
    const Structure* token = as_structure(field(body, "SecurityToken"));
    if (token == nullptr) return {};
    return fmt::format("channel {} · token {}", u32_field(token, "ChannelId").value_or(0),
                       u32_field(token, "TokenId").value_or(0));
  }
  if (service == "CreateSubscriptionRequest") {
    return fmt::format("publishing {}", interval_text(double_field(body, "RequestedPublishingInterval")));
  }
  if (service == "CreateSubscriptionResponse") {
    return fmt::format("sub {} · revised {}", opt_text(u32_field(body, "SubscriptionId")),
                       interval_text(double_field(body, "RevisedPublishingInterval")));
  }
  if (service == "CreateMonitoredItemsRequest") return items_summary(body, "ItemsToCreate");
  if (service == "ModifyMonitoredItemsRequest") return items_summary(body, "ItemsToModify");
  if (service == "CreateMonitoredItemsResponse" || service == "ModifyMonitoredItemsResponse") {
    const auto* results = array_field(body, "Results");
    const std::string items = counted(results ? results->size() : 0, "item", "items");
    if (service == "CreateMonitoredItemsResponse") {
      std::uint64_t failed = 0;
      if (results) {
        for (const WireValue& r : *results) {
          const auto code = status_field(as_structure(&r), "StatusCode");
          // Uncertain codes count as failed too, since the test is for anything not Good. An item
          // without a readable code is not counted.
          if (code && !is_good(*code)) ++failed;
        }
      }
      return failed > 0 ? fmt::format("{} · {} failed", items, failed) : items;
    }
    std::vector<std::string> queues;
    if (results) {
      for (const WireValue& r : *results) {
        if (auto q = u32_field(as_structure(&r), "RevisedQueueSize")) queues.push_back(fmt::format("queue {}", *q));
      }
    }
    // A queue size is shown only when exactly one was found, as in "1 item · queue 10"; with
    // several there is no single figure to show.
    return queues.size() == 1 ? fmt::format("{} · {}", items, queues.front()) : items;
  }
  return {};
}

// The overflow bits are read before the early return because a Good code can carry them:
// 0x00000480 is Good with Overflow set. A Bad code replaces an Uncertain one but is never replaced
// itself, so 0x40000000, 0x80000000, 0x80010000 in that order leaves 0x80000000.
void meet_status(std::uint32_t code, StatusWalk& walk) {
  for (std::string_view bit : status_info_bits(code)) {
    if (bit == "Overflow") ++walk.overflow;
  }
  if (is_good(code)) return;
  if (!walk.worst || (!is_uncertain(code) && is_uncertain(*walk.worst))) walk.worst = code;
}

void walk_structure(const Structure& s, StatusWalk& walk) {
  for (const auto& [name, value] : s.fields) status_walk(value, walk);
}

}  // namespace

// Recurses through structures, arrays and decoded extension objects in field order, which is what
// makes "first" in the worst status mean first in the message. Of a DataValue only the status is
// looked at, not the value inside. The walk adds to what it already holds, so start with a fresh
// one.
void status_walk(const WireValue& value, StatusWalk& walk) {
  if (const auto* code = value.get_if<W::StatusCode>()) {
    meet_status(code->code, walk);
  } else if (const auto* dv = value.get_if<W::DataValue>()) {
    if (*dv && (*dv)->status) meet_status(*(*dv)->status, walk);
  } else if (const auto* eo = value.get_if<W::ExtensionObject>()) {
    if (*eo && (*eo)->decoded) walk_structure(*(*eo)->decoded, walk);
  } else if (const auto* s = value.get_if<W::Structure>()) {
    if (*s) walk_structure(**s, walk);
  } else if (const auto* a = value.get_if<W::Array>()) {
    if (*a && (*a)->values) {
      for (const WireValue& e : *(*a)->values) status_walk(e, walk);
    }
  }
}

// The status is tested first, so a value that came with a Bad or Uncertain code shows the code's
// text and not the value. A null array of a known element type shows a length of 0.
std::string data_value_brief(const WireValue& value) {
  const auto* box = value.get_if<W::DataValue>();
  if (box == nullptr || !*box) return "?";
  const DataValue& dv = **box;
  if (dv.status && !is_good(*dv.status)) return status_code_text(*dv.status);
  if (!dv.value || dv.value->is_null()) return "null";
  if (const WireValue* scalar = dv.value->as_scalar()) return variant_text(*scalar);
  const VariantArray* array = dv.value->as_array();
  const std::size_t n = array && array->values ? array->values->size() : 0;
  return fmt::format("{}[{}]", builtin_type_name(array ? array->element_type : 0), n);
}

MessageDigest message_digest(std::span<const std::uint8_t> bytes, bool is_request) {
  MessageDigest d;
  const DissectedChunk chunk = dissect_chunk(bytes, DecodeLimits{1'000'000, 16'777'216, 32}, false);
  // A chunk that fails to dissect ends here with only the summary and problem set; handle and
  // status stay empty.
  if (chunk.error) {
    const std::string text = dissect_error_text(*chunk.error);
    d.summary = fmt::format("does not decode: {}", text);
    d.problem = text;
    d.has_problem = true;
    return d;
  }
  const Structure* body = chunk.body ? as_structure(&*chunk.body) : nullptr;
  if (!chunk.service_name || body == nullptr) {
    d.summary = chunk.message_kind == MessageKind::OpenSecureChannel ? "asymmetric, body not decoded" : "no body";
    return d;
  }
  const Structure* header = as_structure(field(body, is_request ? "RequestHeader" : "ResponseHeader"));
  d.request_handle = u32_field(header, "RequestHandle");
  const auto service_result = status_field(header, "ServiceResult");
  StatusWalk walk;
  // The walk starts at the body and so includes the response header with its ServiceResult.
  walk_structure(*body, walk);
  d.has_problem = walk.worst.has_value() || walk.overflow > 0;
  if (!is_request) {
    // A ServiceResult that is not Good wins over the walk, even if it is Uncertain and some item
    // is Bad. Otherwise the worst item code is used, or 0, which is Good, if there was none.
    // Requests leave the status empty.
    if (service_result && !is_good(*service_result)) d.status = service_result;
    else d.status = walk.worst.value_or(0);
  }
  d.summary = summary_of(*chunk.service_name, body, d, walk.overflow);
  return d;
}

}  // namespace opc::ui
