// Developer texts of the commands, and which connection or request a command names.
#include "opc/engine/commands.hpp"

#include <fmt/format.h>

#include "opc/codec/value_text.hpp"

namespace opc {

namespace {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string text(ConnId v) { return fmt::format("ConnId({})", v.value); }
std::string text(RequestId v) { return fmt::format("RequestId({})", v.value); }
std::string text(SubId v) { return fmt::format("SubId({})", v.value); }
std::string text(ItemHandle v) { return fmt::format("ItemHandle({})", v.value); }
std::string text(const DateTime& v) { return fmt::format("DateTime({})", v.ticks); }
std::string text(bool v) { return v ? "true" : "false"; }
std::string text(double v) { return fmt::format("{}", v); }
std::string text(std::uint32_t v) { return fmt::format("{}", v); }
std::string text(const std::string& v) { return debug_quoted(v); }
std::string text(const std::filesystem::path& v) { return debug_quoted(v.string()); }
std::string text(const NodeId& v) { return node_id_debug_text(v); }
std::string text(const VariantValue& v) { return wire_variant_text(v); }
std::string text(const ByteString& v) { return fmt::format("[{} bytes]", v.size()); }
std::string text(const ConnectionProfile& v) { return profile_debug_text(v); }
std::string text(SimFault v) { return sim_fault_name(v); }
std::string text(Aggregate v) {
  static constexpr const char* names[] = {"Average", "Minimum", "Maximum", "Interpolative", "Count", "TimeAverage"};
  auto i = static_cast<unsigned>(v);
  return i < 6 ? names[i] : "Unknown";
}
std::string text(EventField v) { return fmt::format("EventField({})", static_cast<unsigned>(v)); }
std::string text(const std::shared_ptr<SimControl>& v) { return v ? sim_control_debug_text(*v) : "None"; }
std::string text(const std::pair<NodeId, std::string>& v);
std::string text(const ItemRequest& v);
std::string text(const ItemChange& v);
std::string text(const EventFilter& v);
std::string text(const HistoryDetails& v);
std::string text(const HistoryCursor& v);
template <class T>
std::string text(const std::optional<T>& v) {
  return v ? "Some(" + text(*v) + ")" : "None";
}
template <class T>
std::string text(const std::vector<T>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + text(v[i]);
  return out + "]";
}
std::string text(const std::pair<NodeId, std::string>& v) { return "(" + text(v.first) + ", " + text(v.second) + ")"; }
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
  const auto& p = std::get<HistoryProcessed>(v);
  return fmt::format("Processed {{ start: {}, end: {}, interval_ms: {}, aggregate: {} }}", text(p.start),
                     text(p.end), text(p.interval_ms), text(p.aggregate));
}
std::string text(const HistoryCursor& v) {
  return fmt::format("HistoryCursor {{ node: {}, details: {}, continuation_point: {} }}", text(v.node),
                     text(v.details), text(v.continuation_point));
}

struct Record {
  std::string out;
  bool any = false;
  explicit Record(std::string_view name) : out(name) {}
  template <class T>
  Record& f(std::string_view name, const T& value) {
    out += any ? ", " : " { ";
    any = true;
    out += std::string(name) + ": " + text(value);
    return *this;
  }
  std::string done() { return any ? out + " }" : out; }
};

struct Debug {
  std::string operator()(const cmd::Connect& c) const { return Record("Connect").f("conn", c.conn).f("profile", c.profile).done(); }
  std::string operator()(const cmd::TestConnect& c) const { return Record("TestConnect").f("conn", c.conn).f("profile", c.profile).done(); }
  std::string operator()(const cmd::PersistTestTrust& c) const { return Record("PersistTestTrust").f("thumbprint_sha1", c.thumbprint_sha1).done(); }
  std::string operator()(const cmd::Disconnect& c) const { return Record("Disconnect").f("conn", c.conn).done(); }
  std::string operator()(const cmd::Browse& c) const { return Record("Browse").f("conn", c.conn).f("request", c.request).f("node", c.node).done(); }
  std::string operator()(const cmd::Read& c) const {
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

std::optional<ConnId> command_conn(const OpcEngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<ConnId> {
        if constexpr (requires { c.conn; }) return c.conn;
        else return std::nullopt;
      },
      command);
}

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
  const unsigned bits = control.faults ? (control.faults->bits.load() & sim_fault_mask) : 0u;
  return fmt::format("SimControl {{ url: {}, faults: FaultSet({}) }}", debug_quoted(control.url), bits);
}

}  // namespace opc
