// The probe's service steps and their JSON.
#include "service_steps.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>

#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"
#include "opc/engine/outcomes.hpp"

using nlohmann::json;
using namespace opc;

namespace opc_probe {

namespace {

// Splits at commas outside brackets; "k=v" pairs, the key alone for a flag.
std::vector<std::pair<std::string, std::string>> fields(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '[') ++depth;
    if (i < text.size() && text[i] == ']') --depth;
    if (i < text.size() && (text[i] != ',' || depth > 0)) continue;
    std::string_view part = text.substr(start, i - start);
    const auto eq = part.find('=');
    out.emplace_back(std::string(part.substr(0, eq)), eq == std::string_view::npos ? "" : std::string(part.substr(eq + 1)));
    start = i + 1;
  }
  return out;
}

std::optional<std::string> field(const std::vector<std::pair<std::string, std::string>>& f, std::string_view key) {
  for (const auto& [k, v] : f)
    if (k == key) return v;
  return std::nullopt;
}
bool flag(const std::vector<std::pair<std::string, std::string>>& f, std::string_view key) {
  return field(f, key).has_value();
}

std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// NodeIds separated by ';', where "ns=2;s=X" stays one.
std::vector<std::string> node_texts(std::string_view text) {
  std::vector<std::string> out;
  bool join = false;
  while (!text.empty()) {
    const auto semi = text.find(';');
    std::string part(text.substr(0, semi));
    if (join) out.back() += ";" + part;
    else out.push_back(part);
    join = part.starts_with("ns=") || part.starts_with("nsu=");
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return out;
}

std::expected<NodeId, std::string> node_of(std::string_view text) {
  auto node = node_id_from_text(text);
  if (!node) return std::unexpected("not a NodeId: " + std::string(text));
  return *node;
}

std::expected<std::vector<NodeId>, std::string> nodes_of(std::string_view text) {
  std::vector<std::string> texts;
  if (text.starts_with("@")) {
    std::ifstream in{std::string(text.substr(1))};
    if (!in) return std::unexpected("cannot read " + std::string(text.substr(1)));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) texts.push_back(line);
  } else {
    texts = node_texts(text);
  }
  std::vector<NodeId> out;
  for (const auto& t : texts) {
    auto node = node_of(t);
    if (!node) return std::unexpected(node.error());
    out.push_back(std::move(*node));
  }
  return out;
}

std::optional<std::uint8_t> type_by_name(std::string_view name) {
  for (std::uint8_t id = 1; id <= 25; ++id)
    if (builtin_type_name(id) == name) return id;
  return std::nullopt;
}

std::expected<WireValue, std::string> scalar_of(std::uint8_t type, std::string_view text) {
  using W = WireValue;
  const std::string t(text);
  auto integer = [&](auto tag) -> std::expected<WireValue, std::string> {
    constexpr std::size_t I = decltype(tag)::value;
    using T = std::remove_cvref_t<decltype(*std::declval<W>().get_if<I>())>;
    T v{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::unexpected("not a number: " + t);
    return W::make<I>(v);
  };
  switch (type) {
    case 1: return W::make<W::Boolean>(t == "true");
    case 2: return integer(std::integral_constant<std::size_t, W::SByte>{});
    case 3: return integer(std::integral_constant<std::size_t, W::Byte>{});
    case 4: return integer(std::integral_constant<std::size_t, W::Int16>{});
    case 5: return integer(std::integral_constant<std::size_t, W::UInt16>{});
    case 6: return integer(std::integral_constant<std::size_t, W::Int32>{});
    case 7: return integer(std::integral_constant<std::size_t, W::UInt32>{});
    case 8: return integer(std::integral_constant<std::size_t, W::Int64>{});
    case 9: return integer(std::integral_constant<std::size_t, W::UInt64>{});
    case 10: return W::make<W::Float>(std::strtof(t.c_str(), nullptr));
    case 11: return W::make<W::Double>(std::strtod(t.c_str(), nullptr));
    case 12: return W::make<W::String>(UaString(t));
    case 17: {
      auto node = node_of(t);
      if (!node) return std::unexpected(node.error());
      return W::make<W::NodeId>(std::move(*node));
    }
    case 18: {
      auto node = parse_expanded_node_id(t);
      if (!node) return std::unexpected("not an ExpandedNodeId: " + t);
      return W::make<W::ExpandedNodeId>(std::move(*node));
    }
    default: break;
  }
  return std::unexpected("the probe cannot type a " + std::string(builtin_type_name(type)) + " value");
}

DateTime ticks_or_zero(const std::optional<std::string>& text) {
  return DateTime{text ? iso_ticks(*text).value_or(0) : 0};
}

std::optional<Aggregate> aggregate_by_name(std::string_view name) {
  constexpr std::string_view names[] = {"Average", "Minimum", "Maximum", "Interpolative", "Count", "TimeAverage"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<Aggregate>(i);
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> step_fields(std::string_view text) { return fields(text); }
std::expected<std::vector<NodeId>, std::string> step_nodes(std::string_view text) { return nodes_of(text); }

namespace {

json optional_text(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

json variant_json(const VariantValue& v) {
  json out = {{"text", wire_variant_text(v)}};
  if (const auto* a = v.as_array(); a && a->values) {
    json items = json::array();
    for (const auto& e : *a->values) items.push_back(plain_value_text(e));
    out["items"] = items;
  } else if (const auto* s = v.as_scalar()) {
    out["plain"] = plain_value_text(*s);
  }
  return out;
}

json cursor_json(const HistoryCursor& c) {
  return {{"node", node_id_text(c.node)}, {"continuation_point_bytes", c.continuation_point.size()}};
}

}  // namespace

std::optional<std::int64_t> iso_ticks(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  const std::string t(text);
  if (std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%lfZ", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  // Days since 1970-01-01 by the civil calendar.
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
  const std::int64_t ms = ((days * 24 + h) * 60 + mi) * 60000 + static_cast<std::int64_t>(s * 1000 + 0.5);
  return (ms + 11644473600000LL) * 10000;
}

std::expected<VariantValue, std::string> typed_value(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::unexpected("a value is typed as Type:text");
  std::string_view type_name = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  const bool array = type_name.ends_with("[]");
  if (array) type_name.remove_suffix(2);
  auto type = type_by_name(type_name);
  if (!type) return std::unexpected("no built-in type " + std::string(type_name));
  if (!array) {
    auto v = scalar_of(*type, rest);
    if (!v) return std::unexpected(v.error());
    return VariantValue::scalar(std::move(*v));
  }
  if (!rest.starts_with("[") || !rest.ends_with("]")) return std::unexpected("an array is typed as Type[]:[a,b]");
  rest = rest.substr(1, rest.size() - 2);
  std::vector<WireValue> items;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    auto v = scalar_of(*type, rest.substr(0, comma));
    if (!v) return std::unexpected(v.error());
    items.push_back(std::move(*v));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  VariantArray a;
  a.element_type = *type;
  a.values = std::move(items);
  return VariantValue::array(std::move(a));
}

json data_value_json(const DataValue& v) {
  return {{"value", v.value ? variant_json(*v.value) : json(nullptr)},
          {"status", v.status ? json(status_code_text(*v.status)) : json(nullptr)},
          {"status_code", v.status ? json(*v.status) : json(nullptr)},
          {"source_timestamp", v.source_timestamp ? json(*v.source_timestamp) : json(nullptr)},
          {"server_timestamp", v.server_timestamp ? json(*v.server_timestamp) : json(nullptr)}};
}

std::optional<json> outcome_json(const RequestPayload& payload) {
  if (const auto* p = dynamic_cast<const ReadValues*>(&payload)) {
    json values = json::array();
    for (const auto& v : p->values)
      values.push_back({{"node", node_id_text(v.node)}, {"attribute", v.attribute}, {"value", data_value_json(v.value)}});
    return json{{"values", values}};
  }
  if (const auto* p = dynamic_cast<const Browsed*>(&payload)) return json{{"browsed", node_id_text(p->node)}};
  if (const auto* p = dynamic_cast<const ReferenceList*>(&payload)) {
    json refs = json::array();
    for (const auto& r : p->references)
      refs.push_back({{"type_name", r.reference_type_name},
                      {"type", node_id_text(r.reference_type)},
                      {"forward", r.is_forward},
                      {"target", node_id_text(r.target)},
                      {"browse_name", optional_text(r.browse_name.name)},
                      {"node_class", r.node_class}});
    return json{{"references", {{"node", node_id_text(p->node)}, {"list", refs}}}};
  }
  if (const auto* p = dynamic_cast<const MethodArguments*>(&payload)) {
    auto list = [](const std::vector<ArgumentInfo>& args) {
      json out = json::array();
      for (const auto& a : args)
        out.push_back({{"name", a.name},
                       {"data_type", node_id_text(a.data_type)},
                       {"value_rank", a.value_rank},
                       {"array_dimensions", a.array_dimensions},
                       {"description", a.description}});
      return out;
    };
    return json{{"method_arguments", {{"inputs", list(p->inputs)}, {"outputs", list(p->outputs)}}}};
  }
  if (const auto* p = dynamic_cast<const Written*>(&payload))
    return json{{"written",
                 {{"status", status_code_text(p->status)},
                  {"read_back", p->read_back ? data_value_json(*p->read_back) : json(nullptr)}}}};
  if (const auto* p = dynamic_cast<const Called*>(&payload)) {
    json results = json::array(), outputs = json::array();
    for (auto s : p->input_results) results.push_back(status_code_text(s));
    for (const auto& o : p->outputs) outputs.push_back(variant_json(o));
    return json{{"called", {{"status", status_code_text(p->status)}, {"input_results", results}, {"outputs", outputs}}}};
  }
  if (const auto* p = dynamic_cast<const HistoryPage*>(&payload)) {
    json values = json::array();
    for (const auto& v : p->values) values.push_back(data_value_json(v));
    return json{{"history_page",
                 {{"values", values},
                  {"next", p->next ? cursor_json(*p->next) : json(nullptr)},
                  {"node", node_id_text(p->node)},
                  {"raw", std::holds_alternative<HistoryRaw>(p->details)},
                  {"status", status_code_text(p->status)}}}};
  }
  if (dynamic_cast<const HistoryReleased*>(&payload)) return json{{"history_released", true}};
  if (const auto* p = dynamic_cast<const ConditionMethodResult*>(&payload)) {
    json results = json::array();
    for (auto s : p->input_argument_results) results.push_back(status_code_text(s));
    return json{{"condition_method",
                 {{"method", static_cast<unsigned>(p->method)},
                  {"node", node_id_text(p->node)},
                  {"status", status_code_text(p->status)},
                  {"status_code", p->status},
                  {"input_argument_results", results}}}};
  }
  return std::nullopt;
}

json node_table_json(const NodeTable& table) {
  json nodes = json::object();
  for (const auto& [id, n] : table.nodes) {
    json children = json::array();
    for (const auto& c : n.children) children.push_back(node_id_text(c));
    nodes[node_id_text(id)] = {{"browse_name", optional_text(n.browse_name.name)},
                               {"display_name", optional_text(n.display_name.text)},
                               {"node_class", n.node_class},
                               {"type_definition", n.type_definition ? json(node_id_text(*n.type_definition)) : json(nullptr)},
                               {"children", children},
                               {"browsed", n.browsed}};
  }
  return {{"nodes", nodes}, {"change_counter", table.change_counter}};
}

std::optional<std::expected<OpcEngineCommand, std::string>> service_command(std::string_view name,
                                                                           std::string_view value, RequestId request,
                                                                           const EngineShared& shared) {
  using Result = std::expected<OpcEngineCommand, std::string>;
  auto f = fields(value);
  std::optional<ConnId> conn;
  if (!f.empty())
    if (auto n = unsigned_number(f.front().first); n && *n > 0 && *n <= UINT32_MAX) conn = ConnId{static_cast<std::uint32_t>(*n)};
  auto need = [&](std::string_view key) -> std::expected<NodeId, std::string> {
    auto text = field(f, key);
    if (!text) return std::unexpected(std::string(name) + " needs " + std::string(key) + "=NODE");
    return node_of(*text);
  };
  auto cursor_of = [&]() -> std::expected<std::pair<ConnId, HistoryCursor>, std::string> {
    auto n = unsigned_number(value);
    if (!n) return std::unexpected(std::string(name) + " takes the request number of a history page");
    return shared.read([&](const EngineModel& m) -> std::expected<std::pair<ConnId, HistoryCursor>, std::string> {
      auto it = m.results.find(RequestId{*n});
      if (it == m.results.end()) return std::unexpected("no result of request " + std::to_string(*n));
      const auto* p = std::get_if<std::shared_ptr<const RequestPayload>>(&it->second.outcome);
      const auto* page = p ? dynamic_cast<const HistoryPage*>(p->get()) : nullptr;
      if (page == nullptr || !page->next) return std::unexpected("request " + std::to_string(*n) + " left no cursor");
      return std::pair{it->second.conn, *page->next};
    });
  };
  if (name == "history-next" || name == "history-release") {
    auto c = cursor_of();
    if (!c) return Result(std::unexpected(c.error()));
    if (name == "history-next") return Result(cmd::HistoryReadNext{c->first, request, std::move(c->second)});
    return Result(cmd::HistoryRelease{c->first, request, std::move(c->second)});
  }
  const bool known = name == "read" || name == "read-file" || name == "browse" || name == "refs" ||
                     name == "method-args" || name == "write" || name == "call" || name == "history-raw" ||
                     name == "history-processed";
  if (!known) return std::nullopt;
  if (!conn) return Result(std::unexpected(std::string(name) + " takes a connection number first"));
  if (name == "read" || name == "read-file") {
    auto text = field(f, "nodes");
    if (!text) return Result(std::unexpected(std::string("read needs nodes=NODE;NODE or nodes=@FILE")));
    auto nodes = nodes_of(*text);
    if (!nodes) return Result(std::unexpected(nodes.error()));
    std::vector<AttributeId> attributes;
    for (const auto& a : node_texts(field(f, "attrs").value_or("13")))
      if (auto n = unsigned_number(a); n && *n <= 255) attributes.push_back(static_cast<AttributeId>(*n));
    return Result(cmd::Read{*conn, request, std::move(*nodes), std::move(attributes)});
  }
  if (name == "browse" || name == "refs") {
    auto node = need("node");
    if (!node) return Result(std::unexpected(node.error()));
    if (name == "browse") return Result(cmd::Browse{*conn, request, std::move(*node)});
    return Result(cmd::BrowseReferences{*conn, request, std::move(*node)});
  }
  if (name == "method-args") {
    auto method = need("method");
    if (!method) return Result(std::unexpected(method.error()));
    return Result(cmd::ReadMethodArguments{*conn, request, std::move(*method)});
  }
  if (name == "write") {
    auto node = need("node");
    if (!node) return Result(std::unexpected(node.error()));
    auto v = typed_value(field(f, "value").value_or(""));
    if (!v) return Result(std::unexpected(v.error()));
    return Result(cmd::Write{*conn, request, std::move(*node), std::move(*v), field(f, "range"), flag(f, "read-back")});
  }
  if (name == "call") {
    auto object = need("object");
    if (!object) return Result(std::unexpected(object.error()));
    auto method = need("method");
    if (!method) return Result(std::unexpected(method.error()));
    std::vector<VariantValue> inputs;
    // Inputs are separated by ';'; a piece without a type of its own continues the one before.
    std::vector<std::string> texts;
    const std::string all = field(f, "inputs").value_or("");
    std::string_view rest = all;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      std::string piece(rest.substr(0, semi));
      std::string_view type = std::string_view(piece).substr(0, piece.find(':'));
      if (type.ends_with("[]")) type.remove_suffix(2);
      const bool typed = piece.find(':') != std::string::npos && type_by_name(type).has_value();
      if (!typed && !texts.empty()) texts.back() += ";" + piece;
      else texts.push_back(piece);
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    for (const auto& t : texts) {
      auto v = typed_value(t);
      if (!v) return Result(std::unexpected(v.error()));
      inputs.push_back(std::move(*v));
    }
    return Result(cmd::Call{*conn, request, std::move(*object), std::move(*method), std::move(inputs)});
  }
  auto node = need("node");
  if (!node) return Result(std::unexpected(node.error()));
  const DateTime start = ticks_or_zero(field(f, "start")), end = ticks_or_zero(field(f, "end"));
  if (name == "history-raw") {
    const auto max = unsigned_number(field(f, "max").value_or("0")).value_or(0);
    return Result(cmd::HistoryReadRaw{*conn, request, std::move(*node), start, end, static_cast<std::uint32_t>(max),
                                      flag(f, "bounds")});
  }
  auto aggregate = aggregate_by_name(field(f, "aggregate").value_or("Average"));
  if (!aggregate) return Result(std::unexpected(std::string("unknown aggregate")));
  const double interval = std::strtod(field(f, "interval-ms").value_or("0").c_str(), nullptr);
  return Result(cmd::HistoryReadProcessed{*conn, request, std::move(*node), start, end, interval, *aggregate});
}

}  // namespace opc_probe
