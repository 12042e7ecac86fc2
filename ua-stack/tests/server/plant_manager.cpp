/*
 * Builds the plant's nodes once in the constructor, moves their values on in the tick methods and
 * answers history reads from a vector of samples. The constructor fills that vector oldest first,
 * one value a second, and tick_history appends to it; the raw read searches it by time and so
 * depends on that order. The store's mutex ties the two sides together: the ticks write under an
 * exclusive lock, the history reads hold a shared one. Node ids are rebuilt from strings in the
 * ticks, so they must keep matching the ids given at construction.
 */
#include "server/plant_manager.hpp"

#include <cmath>
#include <mutex>

#include "server/plant_ids.hpp"
#include "ua/server/status_codes.hpp"

namespace ua_test {

using namespace ua;
using namespace ua::server;

using namespace ids;

namespace {

// A DateTime counts steps of 100 ns, so a millisecond has 10,000 of them.
constexpr DateTime ticks_per_ms = 10'000;

DataValue value_now(Variant v) {
  DataValue d;
  d.value = std::move(v);
  d.status = status::Good;
  d.source_timestamp = now_as_date_time();
  return d;
}

// The link to the parent is stored on the child, pointing backwards, so the parent's node is not
// touched here. A type of 0 leaves out the type definition, which the Add method needs: in OPC UA
// only objects and variables have one.
Node make_node(std::uint16_t ns, const std::string& id, NodeClass cls, const std::string& name, const NodeId& parent,
               const NodeId& reference, std::uint32_t type) {
  Node n;
  n.id = NodeId(ns, String(id));
  n.node_class = cls;
  n.browse_name = QualifiedName{ns, String(name)};
  n.display_name = LocalizedText{String(), String(name)};
  n.references.push_back({reference, false, parent});
  if (type) n.references.push_back({has_type_definition, true, NodeId::numeric(type)});
  return n;
}

// Makes a scalar that its parent organizes. An array has to set value_rank and array_dimensions on
// the returned node before inserting it, as Arr does.
Node variable(std::uint16_t ns, const std::string& id, const std::string& name, const NodeId& parent,
              std::uint32_t data_type, Variant value, std::uint8_t access) {
  Node n = make_node(ns, id, NodeClass::Variable, name, parent, organizes, 63);
  n.data_type = NodeId::numeric(data_type);
  n.value = value_now(std::move(value));
  n.access_level = access;
  return n;
}

// Depends on t alone, so the prefilled values and those tick_history appends lie on one curve with
// no state to carry over. 60 s after the Unix epoch the sine is sin(1) = 0.84147, which gives
// 66.829.
double level_at(DateTime t) {
  // As the node-opcua server: 50 + 20 sin(t / 60 s), t in Unix milliseconds, to 3 decimals.
  const double unix_ms = static_cast<double>(t - 116'444'736'000'000'000LL) / ticks_per_ms;
  return std::round((50 + 20 * std::sin(unix_ms / 60000.0)) * 1000) / 1000;
}

// Declares each argument as a scalar Int32. The Add handler reads its inputs as Int32, so a change
// of type here needs the same change there.
Variant arguments(const std::vector<std::pair<std::string, std::string>>& list) {
  std::vector<Scalar> values;
  for (const auto& [name, description] : list) {
    Argument a;
    a.name = String(name);
    a.data_type = NodeId::numeric(6);
    a.value_rank = -1;
    a.description = LocalizedText{String(), String(description)};
    values.emplace_back(ExtensionObject::from(a));
  }
  return Variant::array(BuiltinType::ExtensionObject, std::move(values));
}

// Where a raw read goes on: the next value's position in time and the end of the range.
struct RawCursor : HistoryCursor {
  DateTime from = 0;  // the first time not yet given (or the last given, reversed)
  // The upper bound, inclusive. A reversed read moves this one down to the next value's time and
  // leaves from as its fixed lower bound.
  DateTime to = 0;
  bool reversed = false;
  // 0 means no limit, so such a read ends in one answer.
  std::uint32_t per_node = 0;
  // Ties the cursor to its node; a continuation that names another node is refused.
  NodeId node;
};

}  // namespace

PlantManager::PlantManager(const ServerContext& context, const PlantOptions& options)
    : MemoryNodeManager("korvel-test-plant", std::make_shared<SharedNodeStore>()) {
  // The index returned here goes into the node ids below, so it has to be known before the first
  // node is made.
  ns_ = context.namespaces->add(plant_uri);
  // Kept so that tick_vars walks exactly the variables inserted below.
  vars_ = options.vars;
  auto& store = store_->store;
  store.add_namespace(ns_, std::string(plant_uri));
  const auto rw = static_cast<std::uint8_t>(access::CurrentRead | access::CurrentWrite);

  auto speed = variable(ns_, "Pump 1;Speed", "Pump 1 Speed", objects_folder, 11, Variant(BuiltinType::Double, 0.0),
                        access::CurrentRead);
  // In milliseconds, the same pace at which the server's timer calls tick_speed.
  speed.minimum_sampling_interval = 100;
  store.insert(std::move(speed));

  const NodeId folder(ns_, String("Folder2500"));
  store.insert(make_node(ns_, "Folder2500", NodeClass::Object, "Folder2500", objects_folder, organizes, 61));
  for (int i = 1; i <= options.children; ++i) {
    // Room for "Child", the ten digits of the largest int and the terminator. Up to 99999 the
    // number is padded to five digits, as in Child00001.
    char name[16];
    std::snprintf(name, sizeof name, "Child%05d", i);
    store.insert(make_node(ns_, std::string("Folder2500.") + name, NodeClass::Object, name, folder, organizes, 58));
  }

  const NodeId bench(ns_, String("Bench"));
  store.insert(make_node(ns_, "Bench", NodeClass::Object, "Bench", objects_folder, organizes, 61));
  for (int i = 0; i < options.vars; ++i) {
    const std::string name = "Var" + std::to_string(i);
    // The id is the bare name with no "Bench." before it, and tick_vars builds the same string.
    // Var3 starts at 1.5.
    store.insert(variable(ns_, name, name, bench, 11, Variant(BuiltinType::Double, i * 0.5), rw));
  }

  store.insert(variable(ns_, "ReadOnly", "ReadOnly", objects_folder, 11, Variant(BuiltinType::Double, 42.5),
                        access::CurrentRead));

  if (options.odd_text) {
    // A lead byte followed by a plain letter, a lone continuation byte and 0xFF: none of them
    // UTF-8, as a faulty device (or a relay that changes bytes) sends.
    auto odd = variable(ns_, "OddText", "Odd\xC3t \x80name", objects_folder, 12,
                        Variant(BuiltinType::String, String("bad \xFF value \xE2\x82")), access::CurrentRead);
    // The value also ends after two bytes of a three-byte sequence, so a decoder meets a character
    // cut off by the end of the string. The node id stays plain ASCII, which lets a client still
    // address the node.
    store.insert(std::move(odd));
  }

  std::vector<Scalar> elements;
  for (std::int32_t i = 0; i < 10; ++i) elements.emplace_back(i);
  auto arr = variable(ns_, "Arr", "Arr", objects_folder, 6, Variant::array(BuiltinType::Int32, std::move(elements)), rw);
  // Rank 1 with one dimension of 10 has to agree with the ten elements built above.
  arr.value_rank = 1;
  arr.array_dimensions = {10};
  store.insert(std::move(arr));

  const NodeId methods(ns_, String("Methods"));
  store.insert(make_node(ns_, "Methods", NodeClass::Object, "Methods", objects_folder, organizes, 58));
  Node add = make_node(ns_, "Methods.Add", NodeClass::Method, "Add", methods, has_component, 0);
  store.insert(std::move(add));
  const NodeId add_id(ns_, String("Methods.Add"));
  for (auto [suffix, list] : {std::pair{std::string("InputArguments"),
                                        std::vector<std::pair<std::string, std::string>>{{"a", "the first addend"},
                                                                                         {"b", "the second addend"}}},
                              std::pair{std::string("OutputArguments"),
                                        std::vector<std::pair<std::string, std::string>>{{"sum", "a + b"}}}}) {
    Node p = make_node(ns_, "Methods.Add." + suffix, NodeClass::Variable, suffix, add_id, has_property, 68);
    // InputArguments and OutputArguments are names of the standard, which clients look up in
    // namespace 0; make_node has put the plant's index there.
    p.browse_name.namespace_index = 0;
    p.data_type = NodeId::numeric(296);
    p.value_rank = 1;
    p.array_dimensions = {static_cast<std::uint32_t>(list.size())};
    p.value = value_now(arguments(list));
    store.insert(std::move(p));
  }
  // Takes its two inputs as Int32, as InputArguments declares them. The sum is formed unsigned
  // because signed overflow is undefined in C++; it wraps instead, so 2147483647 + 1 gives
  // -2147483648.
  set_method_handler(add_id, [](const RequestContext&, const std::vector<Variant>& in, std::vector<Variant>& out) {
    const auto a = *in[0].get<std::int32_t>(), b = *in[1].get<std::int32_t>();
    out.push_back(Variant(BuiltinType::Int32, static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                                                        static_cast<std::uint32_t>(b))));
    return status::Good;
  });

  if (options.history > 0) {
    auto level = variable(ns_, "Hist.Level", "Hist.Level", objects_folder, 11, Variant(),
                          static_cast<std::uint8_t>(access::CurrentRead | access::HistoryRead));
    level.historizing = true;
    level.value = DataValue{};
    const DateTime now = now_as_date_time();
    // Cut down to a whole second, so that the samples fall on full seconds. With history = 3 and a
    // clock at 12:00:05.7 they stand at 12:00:03, :04 and :05.
    const DateTime end = now - now % (1000 * ticks_per_ms);
    history_first_ = end - static_cast<DateTime>(options.history - 1) * 1000 * ticks_per_ms;
    for (int i = 0; i < options.history; ++i) {
      const DateTime t = history_first_ + static_cast<DateTime>(i) * 1000 * ticks_per_ms;
      DataValue v;
      v.value = Variant(BuiltinType::Double, level_at(t));
      v.status = status::Good;
      v.source_timestamp = t;
      v.server_timestamp = t;
      history_.push_back(v);
    }
    // Marks the end of the prefilled range; tick_history does not move it.
    history_last_ = end;
    // The node's current value is the newest sample, timestamps included, and tick_history keeps
    // it so.
    level.value = history_.back();
    store.insert(std::move(level));
  }
}

// Stores the new speed without telling the notifier, unlike tick_vars. The first call gives 1.25.
void PlantManager::tick_speed() {
  std::unique_lock lock(store_->mutex);
  speed_ = std::round((speed_ + 1.25) * 100) / 100;
  store_->store.set_value(NodeId(ns_, String("Pump 1;Speed")), value_now(Variant(BuiltinType::Double, speed_)));
}

// Computes each value from the tick count instead of adding to the last one, so rounding errors do
// not pile up. After two ticks Var3 holds 1.5 + 0.02 = 1.52.
void PlantManager::tick_vars() {
  ++var_ticks_;
  std::vector<std::pair<NodeId, DataValue>> changed;
  changed.reserve(static_cast<std::size_t>(vars_));
  {
    // The lock ends with this block. The notifier is called after it, with copies, so its work
    // neither holds up readers of the store nor runs into a mutex this thread still owns.
    std::unique_lock lock(store_->mutex);
    for (int i = 0; i < vars_; ++i) {
      NodeId id(ns_, String("Var" + std::to_string(i)));
      auto v = value_now(Variant(BuiltinType::Double, i * 0.5 + 0.01 * static_cast<double>(var_ticks_)));
      store_->store.set_value(id, v);
      changed.emplace_back(std::move(id), std::move(v));
    }
  }
  if (!context_.notifier) return;
  for (auto& [id, v] : changed) context_.notifier->notify(id, 13, std::move(v));
}

// Does nothing when the plant was built without history, as Hist.Level does not exist then.
void PlantManager::tick_history() {
  if (history_.empty()) return;
  std::unique_lock lock(store_->mutex);
  // Steps from the last sample and not from the clock, so a late timer leaves no gap: the samples
  // stay exactly one second apart.
  const DateTime t = history_.back().source_timestamp.value_or(0) + 1000 * ticks_per_ms;
  DataValue v;
  v.value = Variant(BuiltinType::Double, level_at(t));
  v.status = status::Good;
  v.source_timestamp = t;
  v.server_timestamp = t;
  history_.push_back(v);
  store_->store.set_value(NodeId(ns_, String("Hist.Level")), v);
}

namespace {
bool is_level(const NodeId& id, std::uint16_t ns) { return id == NodeId(ns, String("Hist.Level")); }

void put_data(HistoryReadResult& result, std::vector<DataValue> values) {
  HistoryData data;
  data.data_values = Array<DataValue>(std::move(values));
  result.history_data = ExtensionObject::from(std::move(data));
}
}  // namespace

// Answers each item on its own: a failed one gets its status and the loop goes on. Where values
// remain, item.next carries the cursor for the following call.
asio::awaitable<void> PlantManager::history_read_raw_modified(const RequestContext&, const ReadRawModifiedDetails& details,
                                                              const HistoryRequest&, std::span<HistoryItem> items) {
  // Held for all items, since an append by tick_history could move the vector under the iterators.
  // The body must not suspend while it holds the lock, because a shared mutex has to be released
  // by the thread that took it.
  std::shared_lock lock(store_->mutex);
  for (auto& item : items) {
    auto& result = *item.result;
    if (!is_level(item.request->node_id, ns_) || history_.empty()) {
      result.status_code = status::BadHistoryOperationUnsupported;
      continue;
    }
    if (details.is_read_modified) {
      result.status_code = status::BadHistoryOperationUnsupported;
      continue;
    }
    RawCursor cursor;
    if (item.cursor) {
      auto mine = std::dynamic_pointer_cast<RawCursor>(item.cursor);
      if (!mine || mine->node != item.request->node_id) {
        result.status_code = status::BadContinuationPointInvalid;
        continue;
      }
      // On a continuation the range, direction and limit come from the cursor; the times in
      // details are not looked at again.
      cursor = *mine;
    } else {
      if (details.start_time == 0 && details.end_time == 0) {
        result.status_code = status::BadInvalidTimestampArgument;
        continue;
      }
      // A start later than the end asks for newest first. From 12:00:10 to 12:00:05 becomes the
      // range :05 to :10, read backwards. An end of 0 leaves the range open and reads forwards.
      cursor.reversed = details.end_time != 0 && details.start_time > details.end_time;
      cursor.from = details.start_time;
      cursor.to = details.end_time ? details.end_time : std::numeric_limits<DateTime>::max();
      if (cursor.reversed) std::swap(cursor.from, cursor.to);
      cursor.per_node = details.num_values_per_node;
      cursor.node = item.request->node_id;
    }
    std::vector<DataValue> out;
    bool more = false;
    if (!cursor.reversed) {
      auto it = std::lower_bound(history_.begin(), history_.end(), cursor.from,
                                 [](const DataValue& v, DateTime t) { return v.source_timestamp.value_or(0) < t; });
      for (; it != history_.end() && *it->source_timestamp <= cursor.to; ++it) {
        // Checked with one more value in hand, so a cursor is made when something is really left.
        // With a limit of 2 over :03, :04 and :05, the first answer gives two values and sets from
        // to :05; the second gives the last and no cursor. This relies on no two samples sharing a
        // time.
        if (cursor.per_node && out.size() == cursor.per_node) {
          more = true;
          cursor.from = *it->source_timestamp;
          break;
        }
        out.push_back(*it);
      }
    } else {
      auto it = std::upper_bound(history_.begin(), history_.end(), cursor.to,
                                 [](DateTime t, const DataValue& v) { return t < v.source_timestamp.value_or(0); });
      while (it != history_.begin()) {
        // Steps back before reading, because upper_bound gives the place after the last match,
        // which may be the end of the vector.
        --it;
        if (*it->source_timestamp < cursor.from) break;
        if (cursor.per_node && out.size() == cursor.per_node) {
          more = true;
          cursor.to = *it->source_timestamp;
          break;
        }
        out.push_back(*it);
      }
    }
    // Has to come before put_data, which takes the values out of the vector. An empty range still
    // gets an empty HistoryData.
    result.status_code = out.empty() ? status::GoodNoData : status::Good;
    put_data(result, std::move(out));
    // A new object, so the cursor that came in stays as it was.
    if (more) item.next = std::make_shared<RawCursor>(cursor);
  }
  co_return;
}

// Computes one value for each interval and returns them all at once, with no cursor.
asio::awaitable<void> PlantManager::history_read_processed(const RequestContext&, const ReadProcessedDetails& details,
                                                           const HistoryRequest&, std::span<HistoryItem> items) {
  std::shared_lock lock(store_->mutex);
  std::size_t index = 0;
  for (auto& item : items) {
    auto& result = *item.result;
    const NodeId aggregate = index < details.aggregate_type.size() ? details.aggregate_type[index] : NodeId();
    // Counted before any continue, so that a refused item does not shift the aggregates of those
    // after it.
    ++index;
    if (!is_level(item.request->node_id, ns_)) {
      result.status_code = status::BadHistoryOperationUnsupported;
      continue;
    }
    const std::uint32_t kind = aggregate.ns0_numeric();
    // As computed below, 2342 is the mean, 2346 the lowest value, 2347 the highest and 2352 the
    // count.
    if (kind != 2342 && kind != 2346 && kind != 2347 && kind != 2352) {
      result.status_code = status::BadAggregateNotSupported;
      continue;
    }
    const auto interval = static_cast<DateTime>(details.processing_interval * ticks_per_ms);
    // An interval shorter than one tick is cut to 0 by the cast; without this check the loop below
    // would never move on.
    if (interval <= 0 || details.end_time <= details.start_time) {
      result.status_code = status::BadInvalidArgument;
      continue;
    }
    std::vector<DataValue> out;
    // Intervals include their start and exclude their end, so a value on a border counts once, in
    // the later one. The last is cut at end_time: 10 s in steps of 4 s gives 0-4, 4-8 and 8-10.
    for (DateTime start = details.start_time; start < details.end_time; start += interval) {
      const DateTime end = std::min(start + interval, details.end_time);
      double sum = 0, low = 0, high = 0;
      std::uint32_t count = 0;
      for (const auto& v : history_) {
        const DateTime t = *v.source_timestamp;
        if (t < start || t >= end) continue;
        const double x = *v.value->get<double>();
        // The first value sets both bounds; starting from 0 would make 0 the lowest of values
        // around 50.
        if (count == 0) low = high = x;
        low = std::min(low, x);
        high = std::max(high, x);
        sum += x;
        ++count;
      }
      DataValue d;
      d.source_timestamp = start;
      // An empty interval has a valid count of 0, while the other aggregates have no value there
      // and report BadNoData for that interval alone.
      if (kind == 2352) {
        d.value = Variant(BuiltinType::Int32, static_cast<std::int32_t>(count));
        d.status = status::Good;
      } else if (count == 0) {
        d.status = status::BadNoData;
      } else {
        d.value = Variant(BuiltinType::Double, kind == 2342 ? sum / count : kind == 2346 ? low : high);
        d.status = status::Good;
      }
      out.push_back(std::move(d));
    }
    result.status_code = status::Good;
    put_data(result, std::move(out));
  }
  co_return;
}

}  // namespace ua_test
