// Building the plant's address space and its model.
#include "opc/engine/sim/address_space.hpp"

#include "korv/log.hpp"
#include "opc/engine/sim/values.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc::sim {

namespace {

using ua::BuiltinType;
using ua::NodeClass;
using ua::NodeId;
using ua::server::Node;

// Fills a node store with the simulated plant and builds, in step with it, the model that calls
// and history reads work on. populate_plant_address_space inserts object types first, then folders
// and equipment, one variable per tag, methods and finally alarm conditions; most helpers assemble
// one Node and pass it to insert, which counts it in the shared BuildContext. Parent links are
// stored on the child as inverse references, so a helper needs only the parent's id. One start
// time and one PlantState feed the initial values, the history and the live state, which keeps the
// three consistent.
constexpr std::string_view nodes_target = "opc_engine::sim::nodes";
// These are standard OPC UA ids from namespace 0, so they stay fixed whatever index the plant
// namespace gets.
const NodeId organizes = NodeId::numeric(35);
const NodeId has_component = NodeId::numeric(47);
const NodeId has_property = NodeId::numeric(46);
const NodeId has_type_definition = NodeId::numeric(40);
const NodeId has_subtype = NodeId::numeric(45);
const NodeId has_condition = NodeId::numeric(9006);
const NodeId objects_folder = NodeId::numeric(85);
const NodeId base_object_type = NodeId::numeric(58);
const NodeId folder_type = NodeId::numeric(61);
const NodeId property_type = NodeId::numeric(68);

// Lives for one build only. space is borrowed from the caller, and ns is the namespace index used
// for property, argument and method ids, so it must be the index the plant really got; the default
// of 2 is overridden by the populate function.
struct BuildContext {
  ua::server::NodeStore& space;
  std::uint64_t count = 0;
  std::uint16_t ns = 2;
};


// A refused node is logged and left out of the count, and the build carries on, so one clash costs
// one node and not the whole plant.
void record_insert(BuildContext& ctx, bool inserted, const NodeId& id) {
  if (inserted) {
    ++ctx.count;
    return;
  }
  korv::log_error(nodes_target, "simulator: node was not inserted", {{"node", node_key_text(id)}});
}

bool insert(BuildContext& ctx, Node node) {
  // Copied before the move below: the moved-from node can no longer be relied on for its id, which
  // the log entry needs.
  const NodeId id = node.id;
  const bool inserted = ctx.space.insert(std::move(node)) == ua::server::NodeStore::Insert::Inserted;
  record_insert(ctx, inserted, id);
  return inserted;
}

ua::LocalizedText plain(std::string_view text) { return ua::LocalizedText{ua::String(), ua::String(text)}; }
ua::LocalizedText empty_locale(std::string_view text) { return ua::LocalizedText{ua::String(""), ua::String(text)}; }

// browse_ns is separate from the namespace of id because the two can differ: properties and method
// arguments have ids in the plant namespace but pass 0 here, since their names are defined by the
// OPC UA standard.
Node base_node(const NodeId& id, NodeClass cls, std::uint16_t browse_ns, std::string_view browse_name,
               std::string_view display_name) {
  Node n;
  n.id = id;
  n.node_class = cls;
  n.browse_name = ua::QualifiedName{browse_ns, ua::String(browse_name)};
  n.display_name = plain(display_name);
  return n;
}

// Builds a value that carries the same source and server time, converted from Unix milliseconds to
// OPC UA time. Status 0 is Good.
ua::DataValue fixed_value(ua::Variant v, std::int64_t at_ms) {
  ua::DataValue d;
  d.value = std::move(v);
  d.status = 0;
  d.source_timestamp = unix_ms_to_date_time(at_ms);
  d.server_timestamp = unix_ms_to_date_time(at_ms);
  return d;
}

template <class T>
ua::Scalar extension(T value) {
  return ua::Scalar(ua::ExtensionObject::from(std::move(value)));
}

// The property's id is the tag name, a dot and the property name, so a tag "A.B" gets
// "A.B.EURange". That keeps ids unique as long as tag names are. A value_rank of -1 means a scalar
// and 1 a one-dimensional array, and it has to agree with the shape of value.
void add_tag_property(BuildContext& ctx, const PlantTag& tag, std::string_view name, std::uint32_t data_type,
                      std::int32_t value_rank, ua::Variant value, std::int64_t at_ms) {
  Node p = base_node(NodeId(ctx.ns, ua::String(tag.name + "." + std::string(name))), NodeClass::Variable, 0, name,
                     name);
  p.data_type = NodeId::numeric(data_type);
  p.value_rank = value_rank;
  p.access_level = ua::server::access::CurrentRead;
  p.value = fixed_value(std::move(value), at_ms);
  p.references.push_back({has_property, false, tag.node_id});
  p.references.push_back({has_type_definition, true, property_type});
  insert(ctx, std::move(p));
}

// The browse name takes its namespace from id, not from the context, because DeviceType lives in
// the DI namespace while the other types live in the plant's.
void add_object_type(BuildContext& ctx, const NodeId& id, std::string_view name) {
  Node n = base_node(id, NodeClass::ObjectType, id.namespace_index, name, name);
  n.references.push_back({has_subtype, false, base_object_type});
  insert(ctx, std::move(n));
}

// Filled by position in populate_plant_address_space, so the order of the fields matters: type,
// parent and reference are all NodeIds, and swapping two of them would still compile. browse_name
// and description are views and must stay valid until add_object returns; display_name owns its
// text because callers build it by concatenation.
struct ObjectSpec {
  NodeId id;
  std::uint16_t browse_ns;
  std::string_view browse_name;
  std::string display_name;
  NodeId type;
  NodeId parent;
  NodeId reference;
  // Bit mask in which 1 lets clients subscribe to events on the object. The plant, pumps, filters
  // and tank have it; the areas, DeviceSet and the RTU do not.
  std::uint8_t event_notifier;
  std::string_view description;
};

void add_object(BuildContext& ctx, const ObjectSpec& s) {
  Node n = base_node(s.id, NodeClass::Object, s.browse_ns, s.browse_name, s.display_name);
  if (!s.description.empty()) n.description = plain(s.description);
  n.event_notifier = s.event_notifier;
  n.references.push_back({s.reference, false, s.parent});
  n.references.push_back({has_type_definition, true, s.type});
  insert(ctx, std::move(n));
}

// Maps to the standard numeric ids of the built-in types. The switch has no default, so a compiler
// can warn when a new enumerator is not handled; a value outside the enumerators falls through to
// Double.
std::uint32_t data_type_of(TagValueType t) {
  switch (t) {
    case TagValueType::Double: return 11;
    case TagValueType::Float: return 10;
    case TagValueType::Boolean: return 1;
    case TagValueType::UInt16: return 5;
    case TagValueType::UInt32: return 7;
  }
  return 11;
}

// Gives the name of the enum entry that matches the value, or empty text when there is no value,
// it is not one of the integer types tried, or no entry has that number. The result can point into
// tag, so it must not outlive it.
std::string_view value_as_text(const PlantTag& tag, const ua::DataValue& initial) {
  if (!initial.value) return "";
  std::optional<std::int64_t> n;
  // The three integer types are widened to one signed 64-bit number, so a single comparison with
  // the entries' values serves them all.
  if (auto* a = initial.value->get<std::uint16_t>()) n = *a;
  else if (auto* b = initial.value->get<std::int32_t>()) n = *b;
  else if (auto* c = initial.value->get<std::uint32_t>()) n = *c;
  if (!n) return "";
  for (const auto& e : tag.enum_values)
    if (e.value == *n) return e.name;
  return "";
}

void add_variable(BuildContext& ctx, const PlantTag& tag, const PlantState& state, std::int64_t start_ms) {
  // Periodic tags start on a 50 ms grid, rounded down: 1234 gives 1200. Adding 50 before the
  // second modulo keeps the remainder non-negative, so -20 gives -50 and not 0. Tags without a
  // period start with a value that is already initial_age_ms old.
  const std::int64_t t = tag.period_ms >= 1 ? start_ms - ((start_ms % 50) + 50) % 50 : start_ms - tag.initial_age_ms;
  const ua::DataValue initial = tag_data_value(tag, t, t, state);
  Node n = base_node(tag.node_id, NodeClass::Variable, ctx.ns, tag.browse_name, tag.browse_name);
  if (!tag.description.empty()) n.description = plain(tag.description);
  n.data_type = NodeId::numeric(data_type_of(tag.value_type));
  n.value_rank = -1;
  // HistoryRead comes from the same flag as historizing below and as the history rings, so a
  // client is offered history just where a ring is filled.
  n.access_level = static_cast<std::uint8_t>(ua::server::access::CurrentRead |
                                             (tag.writable ? ua::server::access::CurrentWrite : 0) |
                                             (tag.historizing ? ua::server::access::HistoryRead : 0));
  n.historizing = tag.historizing;
  n.minimum_sampling_interval = tag.min_sampling_ms;
  // A unit takes precedence over enum values: a tag with both gets the first type definition, yet
  // still receives both groups of properties below.
  const std::uint32_t type_definition = tag.unit ? 2368 : !tag.enum_values.empty() ? 11238 : 63;
  n.references.push_back({has_type_definition, true, NodeId::numeric(type_definition)});
  n.references.push_back({tag.organized ? organizes : has_component, false, tag.parent});
  insert(ctx, std::move(n));
  // The node has been moved into the store, so its value is set through a fresh lookup. The checks
  // cover an id that is absent or belongs to a node of another class.
  if (Node* found = ctx.space.find_mut(tag.node_id); found && found->node_class == NodeClass::Variable)
    found->value = initial;

  if (tag.unit) {
    ua::Range range;
    range.low = tag.unit->range_low;
    range.high = tag.unit->range_high;
    add_tag_property(ctx, tag, "EURange", 884, -1, ua::Variant(BuiltinType::ExtensionObject, extension(range)),
                     start_ms);
    ua::EUInformation eu;
    eu.namespace_uri = ua::String(units_namespace_uri);
    eu.unit_id = unit_id_of(tag.unit->code);
    eu.display_name = empty_locale(tag.unit->symbol);
    eu.description = empty_locale("");
    add_tag_property(ctx, tag, "EngineeringUnits", 887, -1, ua::Variant(BuiltinType::ExtensionObject, extension(eu)),
                     start_ms);
  }
  if (!tag.enum_values.empty()) {
    std::vector<ua::Scalar> entries;
    for (const auto& e : tag.enum_values) {
      ua::EnumValueType v;
      v.value = e.value;
      v.display_name = empty_locale(e.name);
      v.description = empty_locale("");
      entries.push_back(extension(v));
    }
    add_tag_property(ctx, tag, "EnumValues", 7594, 1, ua::Variant::array(BuiltinType::ExtensionObject, entries),
                     start_ms);
    // Derived from the same initial value that the variable received, so number and text agree at
    // the start.
    add_tag_property(ctx, tag, "ValueAsText", 21, -1,
                     ua::Variant(BuiltinType::LocalizedText, empty_locale(value_as_text(tag, initial))), start_ms);
  }
}

ua::Scalar argument(std::string_view name, std::uint32_t data_type, std::string_view description) {
  ua::Argument a;
  a.name = ua::String(name);
  a.data_type = NodeId::numeric(data_type);
  a.value_rank = -1;
  a.array_dimensions = ua::Array<std::uint32_t>::null_array();
  a.description = empty_locale(description);
  return extension(a);
}

void add_arguments(BuildContext& ctx, const NodeId& method, const std::string& method_id, std::string_view name,
                   std::vector<ua::Scalar> arguments, std::int64_t at_ms) {
  Node p = base_node(NodeId(ctx.ns, ua::String(method_id + "." + std::string(name))), NodeClass::Variable, 0, name,
                     name);
  p.data_type = NodeId::numeric(296);
  p.value_rank = 1;
  // The size must be read before arguments is moved into the value below; afterwards the vector
  // could be empty.
  p.array_dimensions = {static_cast<std::uint32_t>(arguments.size())};
  p.access_level = ua::server::access::CurrentRead;
  p.value = fixed_value(ua::Variant::array(BuiltinType::ExtensionObject, std::move(arguments)), at_ms);
  p.references.push_back({has_property, false, method});
  p.references.push_back({has_type_definition, true, property_type});
  insert(ctx, std::move(p));
}

void add_method(BuildContext& ctx, MethodTable& table, const std::string& object, std::string_view name,
                PlantMethod kind, std::uint8_t index, std::int64_t at_ms) {
  const std::string id_text = object + "." + std::string(name);
  const NodeId id(ctx.ns, ua::String(id_text));
  // call_plant_methods finds the action by this id, so the key has to equal the node's id. index
  // selects slot 0 or 1 in the model's per-pump or per-filter arrays.
  table[id] = {kind, index};
  Node m = base_node(id, NodeClass::Method, ctx.ns, name, name);
  m.executable = true;
  // Start and Stop get no argument nodes, in line with pump_call, which refuses any argument. The
  // order, types and 120-900 range declared here have to match what backwash_call reads from
  // positions 0 and 1.
  if (kind == PlantMethod::StartBackwash) {
    add_arguments(ctx, id, id_text, "InputArguments",
                  {argument("DurationSeconds", 5, "Water phase, 120-900 s"),
                   argument("AirScour", 1, "Run the air-scour phase first")},
                  at_ms);
    add_arguments(ctx, id, id_text, "OutputArguments",
                  {argument("BackwashId", 7, "Identifier of the started backwash")}, at_ms);
    m.description = plain("Starts a backwash cycle; refused while the other filter is backwashing.");
  }
  m.references.push_back({has_component, false, NodeId(ctx.ns, ua::String(object))});
  insert(ctx, std::move(m));
}

// Holds the board's mutex while its rows are read. The nodes go straight into the store and not
// through insert, so they are not part of node_count.
void add_condition_nodes(BuildContext& ctx, AlarmBoard& board) {
  std::lock_guard lock(board.mutex);
  for (const auto& row : board.rows) {
    // Only two kinds are told apart: whatever is not LevelHigh gets the comm-loss name and type.
    const bool level = row.kind == AlarmKind::LevelHigh;
    Node n = base_node(row.condition_id, NodeClass::Object, board.namespace_index, level ? "LevelHigh" : "CommLoss",
                       level ? "Tank T-301 level high" : "Remote RTU-7 comm loss");
    n.references.push_back({has_type_definition, true, NodeId::numeric(level ? 9482 : 10637)});
    n.references.push_back({has_condition, false, row.source});
    ctx.space.insert(std::move(n));
  }
}

// Puts a dash after the first character: "P101" becomes "P-101". The tag must not be empty,
// because substr(1) would then throw std::out_of_range.
std::string dashed(std::string_view tag) { return std::string(tag.substr(0, 1)) + "-" + std::string(tag.substr(1)); }

}  // namespace

// Packs the code's characters into one number, eight bits each, first character highest: "MTQ" is
// 0x4D, 0x54, 0x51 and gives 0x4D5451, or 5067857. An empty code gives 0, and beyond four
// characters the earliest are shifted out. Reading unsigned char keeps bytes above 127 from
// turning negative.
std::int32_t unit_id_of(std::string_view code) {
  std::uint32_t id = 0;
  for (unsigned char c : code) id = (id << 8) + c;
  return static_cast<std::int32_t>(id);
}

// clock must not be null, since it is read without a check; board may be null, and then no
// condition nodes are added. space is changed without a lock, so the caller must be its only user
// during the build.
PlantBuild populate_plant_address_space(ua::server::NamespaceTable& namespaces, ua::server::NodeStore& space,
                                        std::shared_ptr<FaultState> faults, const std::shared_ptr<AlarmBoard>& board,
                                        std::shared_ptr<SimClock> clock) {
  // The plant is registered before the DI namespace, matching the order of the indexes 2 and 3
  // that namespaces_for_user reports.
  const std::uint16_t p = namespaces.add(plant_namespace_uri);
  space.add_namespace(p, std::string(plant_namespace_uri));
  const std::uint16_t d = namespaces.add(di_namespace_uri);
  space.add_namespace(d, std::string(di_namespace_uri));
  if (p != 2) korv::log_error(nodes_target, "simulator: the plant namespace is not at its usual index; the alarms' ids are wrong",
                              {{"ns", p}});

  // The clock is read once, so all values of this build share one time base.
  const std::int64_t start_ms = clock->wall_ms();
  PlantState state;
  state.start_ms = start_ms;
  // The first pump runs and the second stands still when the simulation starts.
  state.running = {true, false};

  PlantBuild out;
  out.model = std::make_shared<PlantModel>();
  PlantModel& model = *out.model;
  // Positions in this vector serve as keys for tag_index, history, running_tags and backwash_tags,
  // so tags must not be reordered or removed once those are filled.
  model.tags = build_plant_tags(p);
  model.faults = std::move(faults);
  model.clock = clock;
  BuildContext ctx{space, 0, p};

  auto s = [p](std::string_view text) { return NodeId(p, ua::String(text)); };
  // 1002 is used twice without a clash, because the namespace index is part of a NodeId.
  const NodeId pump_type(p, 1002u), filter_type(p, 1003u), tank_type(p, 1004u), device_type(d, 1002u);
  add_object_type(ctx, pump_type, "PumpType");
  add_object_type(ctx, filter_type, "FilterType");
  add_object_type(ctx, tank_type, "TankType");
  add_object_type(ctx, device_type, "DeviceType");

  add_object(ctx, {s("Plant"), p, "Plant", "Plant", folder_type, objects_folder, organizes, 1,
                   "Plant model: one object per equipment, string NodeIds by tag."});
  for (std::string_view area : {"Intake", "Filtration", "Dosing", "Storage"})
    add_object(ctx, {s(area), p, area, std::string(area), folder_type, s("Plant"), organizes, 0, ""});

  for (std::string_view pump : {"P101", "P102"}) {
    const std::string description = "Raw water pump " + dashed(pump);
    add_object(ctx, {s("Intake." + std::string(pump)), p, pump, "Pump " + dashed(pump), pump_type, s("Intake"),
                     organizes, 1, description});
  }
  for (std::string_view filter : {"F201", "F202"})
    add_object(ctx, {s("Filtration." + std::string(filter)), p, filter, "Filter " + dashed(filter), filter_type,
                     s("Filtration"), organizes, 1, ""});
  add_object(ctx, {s("Storage.T301"), p, "T301", "Tank T-301", tank_type, s("Storage"), organizes, 1, ""});
  const NodeId device_set(d, 5001u);
  add_object(ctx, {device_set, d, "DeviceSet", "DeviceSet", base_object_type, objects_folder, organizes, 0,
                   "Devices integration (Part 100)."});
  // The device's type and parent belong to the DI namespace, but the device itself keeps an id in
  // the plant's.
  add_object(ctx, {s("Devices.RTU7"), p, "RTU7", "Remote RTU-7", device_type, device_set, has_component, 0,
                   "Outlet station behind a radio gateway (DI device)."});

  for (std::size_t k = 0; k < model.tags.size(); ++k) {
    const PlantTag& tag = model.tags[k];
    model.tag_index[tag.node_id] = k;
    // The bound protects the two-element arrays. The stored position later lets pump_call find the
    // flag variable that belongs to a pump.
    if (auto* f = std::get_if<PumpFlag>(&tag.generator); f && f->pump < 2) model.running_tags[f->pump] = k;
    if (auto* b = std::get_if<BackwashFlag>(&tag.generator); b && b->filter < 2) model.backwash_tags[b->filter] = k;
    add_variable(ctx, tag, state, start_ms);
  }

  // i has to equal the pump number used by the PumpFlag tags, since pump_call uses it both to
  // change the state and to pick the tag to publish.
  for (std::uint8_t i = 0; i < 2; ++i) {
    const std::string pump = i == 0 ? "Intake.P101" : "Intake.P102";
    add_method(ctx, out.methods, pump, "Start", PlantMethod::Start, i, start_ms);
    add_method(ctx, out.methods, pump, "Stop", PlantMethod::Stop, i, start_ms);
  }
  for (std::uint8_t i = 0; i < 2; ++i)
    add_method(ctx, out.methods, i == 0 ? "Filtration.F201" : "Filtration.F202", "StartBackwash",
               PlantMethod::StartBackwash, i, start_ms);

  // Rounded down to a whole second, again with a non-negative remainder: 12345 gives 12000.
  const std::int64_t second = start_ms - ((start_ms % 1000) + 1000) % 1000;
  if (!model.tags.empty()) {
    // Samples are one second apart, so with a ring of 3600 entries the last one, j = 3599, falls
    // exactly on second.
    const std::int64_t first = second - 3'599'000;
    for (std::size_t k = 0; k < model.tags.size(); ++k) {
      if (!model.tags[k].historizing) continue;
      // Indexing creates the ring, and the check above skips other tags, so ring_of returns null
      // for a tag that is not historizing.
      auto& ring = model.history[k];
      for (std::int64_t j = 0; j < static_cast<std::int64_t>(history_ring_size); ++j) {
        const std::int64_t t = first + 1000 * j;
        // The past is computed with the starting state, as if the pumps had been in it the whole
        // time.
        ring.push_back(tag_data_value(model.tags[k], t, t, state));
      }
    }
  }

  if (board) add_condition_nodes(ctx, *board);
  korv::log_debug("opc_engine::sim::nodes", "simulator address space built",
                  {{"nodes", ctx.count}, {"signals", model.tags.size()}});

  // The live state begins as the same snapshot the variables were computed from, and the history
  // mark as the time the prefilled rings are aligned to.
  model.live.plant = state;
  model.live.history_mark_ms = second;
  // The first accepted StartBackwash returns this number, and later ones count up from it.
  model.live.backwash_sequence = 4182;
  out.node_count = ctx.count;
  return out;
}

}  // namespace opc::sim
