// The Server status answer: the standard nodes of the Server object matched by NodeId in the
// Read's results, whatever their order.
#include "views/node/server_status.hpp"

#include <cmath>

#include "opc/engine/failure.hpp"
#include "opc/engine/outcomes.hpp"
#include "actions/engine_results.hpp"
#include "model/text/value_status.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui {
namespace {

using W = WireValue;
// Milliseconds from 1601-01-01, where DateTime ticks start, to 1970-01-01. Subtracting it turns
// tick-based milliseconds into Unix time.
constexpr std::int64_t unix_epoch_ms = 11'644'473'600'000;

struct LimitNode {
  std::string_view label;
  std::uint32_t id;
};
// The position matters: entry i fills view.limits[i], and server_status_view loops over exactly
// six. A change in length has to be made there and in ServerStatusView too.
constexpr LimitNode limit_nodes[] = {
    {"MaxNodesPerRead", 11705},       {"MaxNodesPerWrite", 11707},         {"MaxNodesPerBrowse", 11710},
    {"MaxNodesPerMethodCall", 11709}, {"MaxMonitoredItemsPerCall", 11714}, {"MaxNodesPerHistoryReadData", 12165},
};
struct CounterNode {
  std::string_view label, note;
  std::uint32_t id;
};
// Paired by index with view.counters in the same way, so this order is also the order of the
// counters in the view.
constexpr CounterNode counter_nodes[] = {
    {"Sessions", "current", 2277},
    {"Cumulated sessions", "since start", 2278},
    {"Security rejected sessions", "bad certificate or token", 2279},
    {"Session timeouts", "", 2281},
    {"Subscriptions", "current", 2285},
    {"Rejected requests", "", 2288},
};
// Nodes that server_status_view looks up by literal id. An id used there but missing from these
// tables is not asked for and reads as absent.
constexpr std::uint32_t other_nodes[] = {2254, 2257, 2258, 2259, 2261, 2262, 2263, 2264, 2265, 2267, 2272, 2294};

// Built once, on first use, and kept for the life of the program, which is what lets
// server_status_nodes() hand out a span over it. It holds 12 + 6 + 6 = 24 ids.
const std::vector<NodeId>& all_nodes() {
  static const std::vector<NodeId> nodes = [] {
    std::vector<NodeId> out;
    for (std::uint32_t id : other_nodes) out.push_back(NodeId::numeric(0, id));
    for (const LimitNode& l : limit_nodes) out.push_back(NodeId::numeric(0, l.id));
    for (const CounterNode& c : counter_nodes) out.push_back(NodeId::numeric(0, c.id));
    return out;
  }();
  return nodes;
}

// Holds a reference to the Read's values, and result() and usable() return pointers into them, so
// the ReadValues must outlive both.
class Answer {
 public:
  explicit Answer(const ReadValues& read) : read_(read) {}
  // The result at ns=0;i=id, whatever its place.
  const DataValue* result(std::uint32_t id) const {
    // The first match wins and the attribute is not compared, which relies on the Read asking for
    // a single attribute of each node.
    for (const AttributeValue& a : read_.values) {
      if (a.node.namespace_index == 0 && a.node.numeric_id() == id) return &a.value;
    }
    return nullptr;
  }
  // The value when its result is usable (no StatusCode, or one that is not Bad).
  const VariantValue* usable(std::uint32_t id) const {
    const DataValue* r = result(id);
    // The top bit of a StatusCode marks it Bad. An Uncertain code such as 0x40000000 has that bit
    // clear, so its value is still used.
    if (r == nullptr || !r->value || (r->status && (*r->status & 0x80000000u))) return nullptr;
    return &*r->value;
  }
  const W* scalar(std::uint32_t id) const {
    const VariantValue* v = usable(id);
    return v != nullptr ? v->as_scalar() : nullptr;
  }
  std::optional<double> number(std::uint32_t id) const {
    const W* s = scalar(id);
    return s != nullptr ? numeric_value(*s) : std::nullopt;
  }
  std::optional<std::int64_t> date_ms(std::uint32_t id) const {
    const W* s = scalar(id);
    const auto* t = s != nullptr ? s->get_if<W::DateTime>() : nullptr;
    // Zero ticks means no time was set. Converted, it would come out as a date in 1601, so it
    // counts as absent.
    if (t == nullptr || t->ticks == 0) return std::nullopt;
    // A tick is 100 ns, so 10,000 of them make a millisecond.
    return t->ticks / 10'000 - unix_epoch_ms;
  }
  // Why the node has no value: the Bad status it was answered with, or "no value" when the
  // Read left it out or gave an empty value; nothing when it has one.
  std::optional<std::string> unread(std::uint32_t id) const {
    const DataValue* r = result(id);
    // The Bad status is tested before the missing value, because a Bad result often has no value
    // and its status name says more than "no value".
    if (r != nullptr && r->status && (*r->status & 0x80000000u)) return std::string(status_name(*r->status));
    if (r == nullptr || !r->value) return std::string("no value");
    return std::nullopt;
  }
  std::optional<std::string> text(std::uint32_t id) const {
    const DataValue* r = result(id);
    if (r == nullptr || (r->status && (*r->status & 0x80000000u))) return std::nullopt;
    return data_value_text(*r);
  }

 private:
  const ReadValues& read_;
};

std::optional<std::uint32_t> in_u32(std::optional<double> x) {
  // The range is tested before the cast, since converting a double that does not fit the integer
  // type is undefined. A fraction is cut off: 12.9 gives 12.
  if (!x || std::isnan(*x) || *x < 0 || *x > 4294967295.0) return std::nullopt;
  return static_cast<std::uint32_t>(*x);
}

std::string_view state_name(const std::optional<double>& state) {
  static constexpr std::string_view names[] = {"Running", "Failed",   "NoConfiguration",   "Suspended",
                                               "Shutdown", "Test", "CommunicationFault"};
  if (!state) return "Unknown";
  const double n = std::isnan(*state) ? 0 : std::trunc(*state);
  // The table has indices 0 to 6, so 3 gives "Suspended" while 7 or -1 gives "Unknown".
  if (n < 0 || n > 6) return "Unknown";
  return names[static_cast<int>(n)];
}

}  // namespace

std::span<const NodeId> server_status_nodes() { return all_nodes(); }

ServerStatusView server_status_view(const ResultEntry& answer, std::chrono::steady_clock::time_point posted) {
  ServerStatusView view;
  view.answered_at = answer.when;
  // The labels are filled in before the outcome is looked at, so a view returned early with a
  // failure carries them too.
  for (std::size_t i = 0; i < 6; ++i) {
    view.limits[i].label = limit_nodes[i].label;
    view.counters[i].label = counter_nodes[i].label;
    view.counters[i].note = counter_nodes[i].note;
  }
  if (const auto* f = std::get_if<OutcomeFailed>(&answer.outcome)) {
    view.failed = engine_error_text(f->error);
    return view;
  }
  if (const auto* f = std::get_if<OutcomeFailedWithKind>(&answer.outcome)) {
    view.failed = engine_error_text(EngineError{status_name(f->status), f->status});
    return view;
  }
  const auto* read = payload_of<ReadValues>(answer);
  if (read == nullptr) {
    view.failed = "unexpected answer";
    return view;
  }
  const Answer a(*read);
  view.read_ms = std::chrono::duration<double, std::milli>(answer.when.at - posted).count();
  // The server read its clock about half a round trip before the answer arrived, so half is added
  // before comparing. With read_ms 40, a server time of 1000 and a local time of 1015, the offset
  // is 1000 + 20 - 1015 = 5 ms.
  if (auto now = a.date_ms(2258)) {
    const double half = view.read_ms / 2;
    const std::int64_t half_ms = std::isnan(half) ? 0 : static_cast<std::int64_t>(half);
    const std::int64_t local_ms = answer.when.time / 10'000 - unix_epoch_ms;
    view.clock_offset_ms = *now + half_ms - local_ms;
  }
  view.start_ms = a.date_ms(2257);
  const W* state = a.scalar(2259);
  const std::optional<double> state_number = state != nullptr ? numeric_value(*state) : std::nullopt;
  view.state_text = std::string(state_name(state_number));
  view.running = view.state_text == "Running";
  if (const VariantValue* servers = a.usable(2254)) {
    const VariantArray* arr = servers->as_array();
    // An array may be null or empty, and both are ruled out before front() is called. The first
    // entry is taken as the server's own URI.
    if (arr != nullptr && arr->values && !arr->values->empty()) {
      const auto* uri = arr->values->front().get_if<W::String>();
      if (uri != nullptr && *uri) view.server_uri = **uri;
    }
  }
  if (const W* flag = a.scalar(2294); flag != nullptr && flag->tag() == W::Boolean) {
    view.diagnostics_enabled = *flag->get_if<W::Boolean>() ? TriState::True : TriState::False;
  }
  if (auto level = a.number(2267)) {
    view.service_level_present = true;
    // Clamped to the range of a byte before the cast, so 300 becomes 255.
    const double x = std::isnan(*level) ? 0 : std::clamp(*level, 0.0, 255.0);
    view.service_level = static_cast<std::uint8_t>(x);
  }
  view.product_name = a.text(2261);
  view.product_uri = a.text(2262);
  view.manufacturer = a.text(2263);
  view.software_version = a.text(2264);
  view.build_number = a.text(2265);
  for (std::size_t i = 0; i < 6; ++i) {
    if (auto v = in_u32(a.number(limit_nodes[i].id))) {
      view.limits[i].has_value = true;
      view.limits[i].value = *v;
    }
    // An unreadable counter gets the value 0, so unread has to be consulted to tell it from a real
    // 0.
    view.counters[i].value = in_u32(a.number(counter_nodes[i].id)).value_or(0);
    view.counters[i].unread = a.unread(counter_nodes[i].id);
  }
  view.min_sample_rate = a.number(2272);
  return view;
}

}  // namespace opc::ui
