// Developer texts of the commands, and which connection or request a command names.
#include "opc/engine/commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "opc/codec/value_text.hpp"

namespace opc {

namespace {

// Renders any engine command as developer text and picks out the connection or request id it
// carries. command_debug_text visits the command with Debug, which assembles the text in a Record;
// Record passes each field to the text overload for its type, and those overloads call one another
// down through optionals, lists, values and structures. Strings and paths end in debug_quoted,
// which puts a backslash before quotes and backslashes but lets other characters through, line
// breaks included. The functions only read the command and keep no state between calls.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The id overloads print the type name with the number, so ConnId(7) and SubId(7) stay
// distinguishable in a text where both appear.
std::string text(ConnId v) { return fmt::format("ConnId({})", v.value); }
std::string text(RequestId v) { return fmt::format("RequestId({})", v.value); }
std::string text(SubId v) { return fmt::format("SubId({})", v.value); }
std::string text(ItemHandle v) { return fmt::format("ItemHandle({})", v.value); }
std::string text(const DateTime& v) { return fmt::format("DateTime({})", v.ticks); }
// Beware of passing a string literal to text: a pointer converts to bool more readily than to
// std::string, so text("abc") would pick this overload and print true. Wrap literals in
// std::string first.
std::string text(bool v) { return v ? "true" : "false"; }
std::string text(double v) { return fmt::format("{}", v); }
// A 64-bit integer has no overload here, and a call with one would be ambiguous between the
// arithmetic ones. That is why such values are passed to fmt::format directly further down.
std::string text(std::uint32_t v) { return fmt::format("{}", v); }
std::string text(std::int32_t v) { return fmt::format("{}", v); }
std::string text(std::uint16_t v) { return fmt::format("{}", v); }
std::string text(const std::string& v) { return debug_quoted(v); }
std::string text(const std::filesystem::path& v) { return debug_quoted(v.string()); }
std::string text(const NodeId& v) { return node_id_debug_text(v); }
// Declared ahead because value texts are recursive and because the templates below call text on
// their element type. These overloads sit in an unnamed namespace, which argument-dependent lookup
// does not search, so a template finds only those declared before it. An overload for a new
// element type needs its declaration up here too.
std::string text(const VariantValue& v);
// Prints the length and never the content: 20 bytes become [20 bytes]. Two different byte strings
// of equal length therefore look the same in the text.
std::string text(const ByteString& v) { return fmt::format("[{} bytes]", v.size()); }
std::string text(const ConnectionProfile& v) { return profile_debug_text(v); }
std::string text(SimFault v) { return sim_fault_name(v); }
// The enum value is the index into names, so the order of the table must follow the enum. Values
// from 6 up give Unknown, and a negative one would too, since the cast to unsigned makes it large.
std::string text(Aggregate v) {
  static constexpr const char* names[] = {"Average", "Minimum", "Maximum", "Interpolative", "Count", "TimeAverage"};
  auto i = static_cast<unsigned>(v);
  return i < 6 ? names[i] : "Unknown";
}
std::string text(EventField v) { return fmt::format("EventField({})", static_cast<unsigned>(v)); }
// An empty pointer is handled here, so sim_control_debug_text can take a reference and needs no
// null check.
std::string text(const std::shared_ptr<SimControl>& v) { return v ? sim_control_debug_text(*v) : "None"; }
std::string text(const std::pair<NodeId, std::string>& v);
std::string text(const ItemRequest& v);
std::string text(const ItemChange& v);
std::string text(const EventFilter& v);
std::string text(const HistoryDetails& v);
std::string text(const HistoryCursor& v);
std::string text(const WireValue& v);
// Must stand before the optional template, whose body calls text on its content: an optional list
// finds this declaration there.
template <class T>
std::string text(const std::vector<T>& v);
template <class T>
std::string text(const std::optional<T>& v) {
  // Presence stays visible at each level: an optional list holding 1 and 2 prints Some([1, 2]), an
  // empty list Some([]), and no list None.
  return v ? "Some(" + text(*v) + ")" : "None";
}
template <class T>
std::string text(const std::vector<T>& v) {
  std::string out = "[";
  // The separator goes before each element except the first, so no trailing comma has to be cut
  // off and an empty vector gives [].
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + text(v[i]);
  return out + "]";
}
std::string text(const std::pair<NodeId, std::string>& v) { return "(" + text(v.first) + ", " + text(v.second) + ")"; }

// A value in the same notation as the records around it: Null, Scalar(Double(1.5)),
// Array(VariantArray { element_type: Double, values: Some([...]), dimensions: None }).
std::string text(const UaByteString& v) { return v ? "Some(" + text(*v) + ")" : "None"; }
std::string text(const Guid& g) {
  // The doubled braces are fmt's escape for a literal brace; a single one would be read as a
  // placeholder. The other record formats below follow the same rule.
  return fmt::format("Guid {{ data1: {}, data2: {}, data3: {}, data4: [{}] }}", g.data1, g.data2, g.data3,
                     fmt::join(g.data4, ", "));
}
std::string text(const ExpandedNodeId& e) {
  return fmt::format("ExpandedNodeId {{ node_id: {}, namespace_uri: {}, server_index: {} }}", text(e.node),
                     text(e.namespace_uri), e.server_index);
}
std::string text(const Structure& s) {
  std::string fields = "[";
  // Each field becomes a name and value pair, so fields a and b read [("a", ...), ("b", ...)]. The
  // closing bracket is not added here but sits in the format string of the return below.
  for (std::size_t i = 0; i < s.fields.size(); ++i)
    fields += (i ? ", (" : "(") + text(s.fields[i].first) + ", " + text(s.fields[i].second) + ")";
  return fmt::format("Structure {{ type_name: {}, fields: {}] }}", text(s.type_name), fields);
}
std::string text(const ExtensionObject& e) {
  std::string body;
  // A Decoded body whose pointer is null prints None, the same as an object without a body. A body
  // kind not listed would leave the text after "body: " empty.
  switch (e.body) {
    case ExtensionObject::Body::None: body = "None"; break;
    case ExtensionObject::Body::Binary: body = "Binary(" + text(e.bytes) + ")"; break;
    case ExtensionObject::Body::Xml: body = "Xml(" + text(e.bytes) + ")"; break;
    case ExtensionObject::Body::Decoded: body = e.decoded ? "Structure(" + text(*e.decoded) + ")" : "None"; break;
  }
  return fmt::format("ExtensionObject {{ type_id: {}, body: {} }}", text(e.type_id), body);
}
// Has its own name because its argument is a plain optional integer. As an overload of text it
// would also catch every other optional 32-bit number and label it a status code. A value of 0
// gives Some(StatusCode(0)).
std::string status_text(const std::optional<std::uint32_t>& v) {
  return v ? fmt::format("Some(StatusCode({}))", *v) : "None";
}
// Prints the raw tick count, not a calendar date. The generic optional template could not serve
// here, as its inner call with a 64-bit integer would be ambiguous.
std::string date_text(const std::optional<std::int64_t>& v) {
  return v ? fmt::format("Some(DateTime({}))", *v) : "None";
}
std::string text(const DataValue& d) {
  return fmt::format(
      "DataValue {{ value: {}, status: {}, source_timestamp: {}, source_picoseconds: {}, server_timestamp: {}, "
      "server_picoseconds: {} }}",
      text(d.value), status_text(d.status), date_text(d.source_timestamp), text(d.source_picoseconds),
      date_text(d.server_timestamp), text(d.server_picoseconds));
}
// Calls itself for the nested diagnostic info and ends at the first null inner pointer, so the
// text nests as deep as the chain is long.
std::string text(const DiagnosticInfo& d) {
  return fmt::format(
      "DiagnosticInfo {{ symbolic_id: {}, namespace_uri: {}, localized_text: {}, locale: {}, additional_info: {}, "
      "inner_status_code: {}, inner_diagnostic_info: {} }}",
      text(d.symbolic_id), text(d.namespace_uri), text(d.localized_text), text(d.locale), text(d.additional_info),
      status_text(d.inner_status_code), d.inner_diagnostic_info ? "Some(" + text(*d.inner_diagnostic_info) + ")" : "None");
}
// Each case dereferences get_if without a null check, which holds only while the case label and
// the template argument name the same tag. Keep the two in step when adding or copying a case.
std::string text(const WireValue& v) {
  using W = WireValue;
  auto named = [](std::string_view name, const std::string& payload) { return fmt::format("{}({})", name, payload); };
  // There is no default branch: a tag without a case leaves the switch and reaches the final
  // return, which prints Null.
  switch (v.tag()) {
    case W::Boolean: return named("Boolean", text(*v.get_if<W::Boolean>()));
    case W::SByte: return named("SByte", fmt::format("{}", *v.get_if<W::SByte>()));
    case W::Byte: return named("Byte", fmt::format("{}", *v.get_if<W::Byte>()));
    case W::Int16: return named("Int16", fmt::format("{}", *v.get_if<W::Int16>()));
    case W::UInt16: return named("UInt16", fmt::format("{}", *v.get_if<W::UInt16>()));
    case W::Int32: return named("Int32", fmt::format("{}", *v.get_if<W::Int32>()));
    case W::UInt32: return named("UInt32", fmt::format("{}", *v.get_if<W::UInt32>()));
    case W::Int64: return named("Int64", fmt::format("{}", *v.get_if<W::Int64>()));
    case W::UInt64: return named("UInt64", fmt::format("{}", *v.get_if<W::UInt64>()));
    case W::Float: return named("Float", fmt::format("{}", *v.get_if<W::Float>()));
    case W::Double: return named("Double", fmt::format("{}", *v.get_if<W::Double>()));
    // The payload is optional, so the text shows which it is: String(Some("abc")) for a value,
    // String(None) for a null string.
    case W::String: return named("String", text(*v.get_if<W::String>()));
    case W::DateTime: return named("DateTime", text(*v.get_if<W::DateTime>()));
    case W::Guid: return named("Guid", text(*v.get_if<W::Guid>()));
    case W::ByteString: return named("ByteString", text(*v.get_if<W::ByteString>()));
    case W::XmlElement: return named("XmlElement", text(v.get_if<W::XmlElement>()->value));
    case W::NodeId: return named("NodeId", text(*v.get_if<W::NodeId>()));
    // The first star follows the pointer from get_if, the second opens the holder around the
    // payload. The holder is not checked, so it must not be empty; the other cases with two stars
    // rely on the same.
    case W::ExpandedNodeId: return named("ExpandedNodeId", text(**v.get_if<W::ExpandedNodeId>()));
    // The name appears twice on purpose of the notation, once for the tag and once for the payload
    // type: StatusCode(StatusCode(0)).
    case W::StatusCode: return named("StatusCode", fmt::format("StatusCode({})", v.get_if<W::StatusCode>()->code));
    case W::QualifiedName: {
      const auto& q = *v.get_if<W::QualifiedName>();
      return named("QualifiedName", fmt::format("QualifiedName {{ namespace: {}, name: {} }}", q.namespace_index,
                                                text(q.name)));
    }
    case W::LocalizedText: {
      const auto& l = *v.get_if<W::LocalizedText>();
      return named("LocalizedText",
                   fmt::format("LocalizedText {{ locale: {}, text: {} }}", text(l.locale), text(l.text)));
    }
    case W::ExtensionObject: return named("ExtensionObject", text(**v.get_if<W::ExtensionObject>()));
    case W::DataValue: return named("DataValue", text(**v.get_if<W::DataValue>()));
    case W::Variant: return named("Variant", text(**v.get_if<W::Variant>()));
    case W::DiagnosticInfo: return named("DiagnosticInfo", text(**v.get_if<W::DiagnosticInfo>()));
    case W::Structure: return named("Structure", text(**v.get_if<W::Structure>()));
    // Only the elements are printed for this nested form; the element type and dimensions appear
    // only in the text of a VariantArray held directly by a VariantValue.
    case W::Array: return named("Array", text((*v.get_if<W::Array>())->values));
  }
  return "Null";
}
// Tries the scalar first, then the array; a value that is neither is the empty one and prints
// Null.
std::string text(const VariantValue& v) {
  if (const WireValue* s = v.as_scalar()) return "Scalar(" + text(*s) + ")";
  const VariantArray* a = v.as_array();
  if (a == nullptr) return "Null";
  std::string type(builtin_type_name(a->element_type));
  // An element type without a known name is shown by its number, so the field is never blank.
  if (type.empty()) type = fmt::format("{}", a->element_type);
  return fmt::format("Array(VariantArray {{ element_type: {}, values: {}, dimensions: {} }})", type, text(a->values),
                     text(a->dimensions));
}
std::string text(const ItemRequest& v) {
  return fmt::format("ItemRequest {{ handle: {}, node: {}, display_name: {}, sampling_ms: {}, queue_size: {}, "
                     "discard_oldest: {} }}",
                     text(v.handle), text(v.node), text(v.display_name), text(v.sampling_ms), v.queue_size,
                     text(v.discard_oldest));
}
std::string text(const ItemChange& v) {
  return fmt::format("ItemChange {{ handle: {}, sampling_ms: {}, queue_size: {} }}", text(v.handle),
                     text(v.sampling_ms), text(v.queue_size));
}
std::string text(const EventFilter& v) {
  return fmt::format("EventFilter {{ fields: {}, of_types: {} }}", text(v.fields), text(v.of_types));
}
std::string text(const HistoryDetails& v) {
  if (auto* r = std::get_if<HistoryRaw>(&v))
    return fmt::format("Raw {{ start: {}, end: {}, max_values: {}, return_bounds: {} }}", text(r->start),
                       text(r->end), r->max_values, text(r->return_bounds));
  // Everything that is not HistoryRaw is taken to be HistoryProcessed. If the variant gained a
  // third alternative, std::get would throw here, so a new kind needs its own branch above this
  // line.
  const auto& p = std::get<HistoryProcessed>(v);
  return fmt::format("Processed {{ start: {}, end: {}, interval_ms: {}, aggregate: {} }}", text(p.start),
                     text(p.end), text(p.interval_ms), text(p.aggregate));
}
std::string text(const HistoryCursor& v) {
  return fmt::format("HistoryCursor {{ node: {}, details: {}, continuation_point: {} }}", text(v.node),
                     text(v.details), text(v.continuation_point));
}

// Builds a text in the form Name { a: 1, b: 2 } piece by piece. For example,
// Record("Disconnect").f("conn", ConnId 7).done() yields Disconnect { conn: ConnId(7) }.
struct Record {
  std::string out;
  // True once a field has been written. It decides between opening the brace and adding a comma,
  // and tells done whether there is a brace to close.
  bool any = false;
  explicit Record(std::string_view name) : out(name) {}
  template <class T>
  Record& f(std::string_view name, const T& value) {
    out += any ? ", " : " { ";
    any = true;
    out += std::string(name) + ": " + text(value);
    // Returning the record itself allows the calls to be chained on a temporary. That temporary
    // lives until the end of the full expression, and done hands back a string of its own, so
    // nothing dangles.
    return *this;
  }
  // A record that got no fields prints its bare name, without braces.
  std::string done() { return any ? out + " }" : out; }
};

// std::visit needs a matching call operator for each alternative of the command variant, so a new
// command type does not compile until it gets one here. The text shows the fields in the order of
// the f calls, and a field left out of the chain is simply not shown.
struct Debug {
  std::string operator()(const cmd::Connect& c) const { return Record("Connect").f("conn", c.conn).f("profile", c.profile).done(); }
  std::string operator()(const cmd::TestConnect& c) const { return Record("TestConnect").f("conn", c.conn).f("profile", c.profile).done(); }
  std::string operator()(const cmd::PersistTestTrust& c) const { return Record("PersistTestTrust").f("thumbprint_sha1", c.thumbprint_sha1).done(); }
  std::string operator()(const cmd::Disconnect& c) const { return Record("Disconnect").f("conn", c.conn).done(); }
  std::string operator()(const cmd::Browse& c) const { return Record("Browse").f("conn", c.conn).f("request", c.request).f("node", c.node).done(); }
  std::string operator()(const cmd::Read& c) const {
    // The attributes are copied into a vector of 32-bit numbers because text has an overload for
    // that type; they then print as a plain list of numbers.
    return Record("Read").f("conn", c.conn).f("request", c.request).f("nodes", c.nodes).f("attributes", std::vector<std::uint32_t>(c.attributes.begin(), c.attributes.end())).done();
  }
  std::string operator()(const cmd::BrowseNodes& c) const {
    return Record("BrowseNodes").f("conn", c.conn).f("request", c.request).f("nodes", c.nodes).done();
  }
  std::string operator()(const cmd::BrowseReferences& c) const {
    return Record("BrowseReferences").f("conn", c.conn).f("request", c.request).f("node", c.node).done();
  }
  std::string operator()(const cmd::CreateSubscription& c) const {
    return Record("CreateSubscription").f("conn", c.conn).f("sub", c.sub).f("publishing_ms", c.publishing_ms)
        .f("items", c.items).f("keep_alive_count", c.keep_alive_count).f("lifetime_count", c.lifetime_count).done();
  }
  std::string operator()(const cmd::AddItems& c) const { return Record("AddItems").f("conn", c.conn).f("sub", c.sub).f("items", c.items).done(); }
  std::string operator()(const cmd::RemoveItems& c) const { return Record("RemoveItems").f("conn", c.conn).f("sub", c.sub).f("items", c.items).done(); }
  std::string operator()(const cmd::ModifyItems& c) const { return Record("ModifyItems").f("conn", c.conn).f("sub", c.sub).f("items", c.items).done(); }
  std::string operator()(const cmd::ModifySubscription& c) const {
    return Record("ModifySubscription").f("conn", c.conn).f("sub", c.sub).f("publishing_ms", c.publishing_ms).done();
  }
  std::string operator()(const cmd::DeleteSubscription& c) const { return Record("DeleteSubscription").f("conn", c.conn).f("sub", c.sub).done(); }
  std::string operator()(const cmd::SetPublishing& c) const {
    return Record("SetPublishing").f("conn", c.conn).f("sub", c.sub).f("enabled", c.enabled).done();
  }
  std::string operator()(const cmd::Write& c) const {
    // The value is written out in full, arrays element by element, so a large write gives a long
    // text. Byte strings are the exception, as only their length appears.
    return Record("Write").f("conn", c.conn).f("request", c.request).f("node", c.node).f("value", c.value)
        .f("index_range", c.index_range).f("read_back", c.read_back).done();
  }
  std::string operator()(const cmd::Call& c) const {
    return Record("Call").f("conn", c.conn).f("request", c.request).f("object", c.object).f("method", c.method)
        .f("inputs", c.inputs).done();
  }
  std::string operator()(const cmd::ReadMethodArguments& c) const {
    return Record("ReadMethodArguments").f("conn", c.conn).f("request", c.request).f("method", c.method).done();
  }
  std::string operator()(const cmd::HistoryReadRaw& c) const {
    return Record("HistoryReadRaw").f("conn", c.conn).f("request", c.request).f("node", c.node).f("start", c.start)
        .f("end", c.end).f("max_values", c.max_values).f("return_bounds", c.return_bounds).done();
  }
  std::string operator()(const cmd::HistoryReadProcessed& c) const {
    return Record("HistoryReadProcessed").f("conn", c.conn).f("request", c.request).f("node", c.node)
        .f("start", c.start).f("end", c.end).f("interval_ms", c.interval_ms).f("aggregate", c.aggregate).done();
  }
  std::string operator()(const cmd::HistoryReadNext& c) const {
    return Record("HistoryReadNext").f("conn", c.conn).f("request", c.request).f("cursor", c.cursor).done();
  }
  std::string operator()(const cmd::HistoryRelease& c) const {
    return Record("HistoryRelease").f("conn", c.conn).f("request", c.request).f("cursor", c.cursor).done();
  }
  std::string operator()(const cmd::GetEndpoints& c) const { return Record("GetEndpoints").f("request", c.request).f("url", c.url).done(); }
  std::string operator()(const cmd::TrustCertificate& c) const {
    return Record("TrustCertificate").f("conn", c.conn).f("permanent", c.permanent).done();
  }
  std::string operator()(const cmd::RejectCertificate& c) const { return Record("RejectCertificate").f("conn", c.conn).done(); }
  std::string operator()(const cmd::ForgetRejected& c) const { return Record("ForgetRejected").f("thumbprint_sha1", c.thumbprint_sha1).done(); }
  // No Record is needed, since the result equals what a record without fields would print.
  std::string operator()(const cmd::RenewOwnCertificate&) const { return "RenewOwnCertificate"; }
  std::string operator()(const cmd::CreateEventSubscription& c) const {
    return Record("CreateEventSubscription").f("conn", c.conn).f("sub", c.sub).f("notifier", c.notifier)
        .f("publishing_ms", c.publishing_ms).f("filter", c.filter).done();
  }
  std::string operator()(const cmd::ConditionRefresh& c) const {
    return Record("ConditionRefresh").f("conn", c.conn).f("request", c.request).f("sub", c.sub).done();
  }
  std::string operator()(const cmd::Acknowledge& c) const {
    return Record("Acknowledge").f("conn", c.conn).f("request", c.request).f("condition", c.condition)
        .f("event_id", c.event_id).f("comment", c.comment).done();
  }
  std::string operator()(const cmd::Confirm& c) const {
    return Record("Confirm").f("conn", c.conn).f("request", c.request).f("condition", c.condition)
        .f("event_id", c.event_id).f("comment", c.comment).done();
  }
  std::string operator()(const cmd::SetSimFault& c) const { return Record("SetSimFault").f("fault", c.fault).f("enabled", c.enabled).done(); }
  std::string operator()(const cmd::AttachSimulator& c) const { return Record("AttachSimulator").f("control", c.control).done(); }
  std::string operator()(const cmd::StartRecording& c) const {
    return Record("StartRecording").f("conn", c.conn).f("root", c.root).f("name", c.name).f("server", c.server)
        .f("units", c.units).done();
  }
  std::string operator()(const cmd::StopRecording& c) const { return Record("StopRecording").f("conn", c.conn).done(); }
};

}  // namespace

// Finds the id by member name at compile time. A command type with a member called conn takes part
// without any change here; renaming that member would still compile, but the function would then
// return nullopt for it.
std::optional<ConnId> command_conn(const OpcEngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<ConnId> {
        // Must be if constexpr: in an ordinary if both branches are compiled, and c.conn would be
        // an error for commands that lack the member.
        if constexpr (requires { c.conn; }) return c.conn;
        else return std::nullopt;
      },
      command);
}

// Tests for request in the same way and independently of command_conn, so a Browse yields both ids
// while a command without a request member yields nullopt.
std::optional<RequestId> command_request(const OpcEngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<RequestId> {
        if constexpr (requires { c.request; }) return c.request;
        else return std::nullopt;
      },
      command);
}

std::string command_debug_text(const OpcEngineCommand& command) { return std::visit(Debug{}, command); }

std::string sim_control_debug_text(const SimControl& control) {
  // Missing faults count as 0, and bits outside sim_fault_mask are dropped. The atomic is loaded
  // once, so the number is a snapshot: with bits 1 and 4 set and both in the mask it prints
  // FaultSet(5).
  const unsigned bits = control.faults ? (control.faults->bits.load() & sim_fault_mask) : 0u;
  return fmt::format("SimControl {{ url: {}, faults: FaultSet({}) }}", debug_quoted(control.url), bits);
}

}  // namespace opc
