/*
 * Turns the YAML text of a watch list into a WatchList and back. Reading goes from file to text,
 * to lines, to a node tree, and then through one reader per section; the first error ends it and
 * travels up as a WatchListError with key and line, until the file functions put the path in
 * front. Writing first checks the whole list and then builds the text, so a refused list yields no
 * partial output. The two directions share key names and value forms, so a change to one usually
 * needs the same change in the other.
 */
#include "opc/watchlist/watch_list.hpp"

#include <cerrno>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "korv/yaml/number.hpp"

// Unwraps an expected into a new variable, or returns its error.
#define OPC_WL_TRY(var, expr)                                                 \
  auto var##_result = (expr);                                                 \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

namespace opc {
namespace {

constexpr std::string_view document_shape =
    "the document must be a mapping with `version`, `server`, `subscription` and `items`";

// Shortens the building of an error tied to a key and a source line.
WatchListError field(std::string message, std::string_view key, std::size_t line) {
  return WatchListError::field(std::move(message), std::string(key), line);
}

// An absent key is a success with an empty optional, while a key that is present with a wrong
// value is an error. Callers can therefore tell "not set" from "set badly".
std::expected<std::optional<std::string>, WatchListError> optional_text(const YamlNode& map, std::string_view key) {
  const YamlNode* value = yaml_lookup(map, key);
  if (value == nullptr) return std::optional<std::string>{};
  auto text = yaml_text_value(*value, key);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>{std::move(*text)};
}

// Follows the same rule as optional_text: only a missing key gives an empty optional.
std::expected<std::optional<std::uint32_t>, WatchListError> optional_uint(const YamlNode& map, std::string_view key) {
  const YamlNode* value = yaml_lookup(map, key);
  if (value == nullptr) return std::optional<std::uint32_t>{};
  auto n = yaml_uint_value(*value, key);
  if (!n) return std::unexpected(std::move(n.error()));
  return std::optional<std::uint32_t>{*n};
}

// Keeps the aliases in the order of the file. A missing key gives an empty list, which matches
// write_watch_list leaving the section out when there are no aliases.
std::expected<std::vector<NamespaceAlias>, WatchListError> read_namespaces(const YamlNode& root) {
  std::vector<NamespaceAlias> out;
  const YamlNode* value = yaml_lookup(root, "namespaces");
  if (value == nullptr) return out;
  if (!value->is_mapping()) return std::unexpected(field("expected a mapping of alias to URI", "namespaces", value->line));
  for (const auto& entry : value->entries) {
    // Errors point at the line of the entry's value, not at the start of the mapping.
    const std::size_t line = entry.value.line;
    if (!is_alias_name(entry.key)) {
      return std::unexpected(field(
          fmt::format("`{}` is not a valid alias (letters, digits, `_`, `-`; not first a digit)", entry.key),
          "namespaces", line));
    }
    if (!entry.value.is_scalar()) return std::unexpected(field("expected text", "namespaces", line));
    if (entry.value.text.empty()) {
      return std::unexpected(field(fmt::format("the alias `{}` has an empty URI", entry.key), "namespaces", line));
    }
    out.push_back(NamespaceAlias{entry.key, entry.value.text});
  }
  return out;
}

// Name and publishing interval are required. The two counts stay unset when missing, so no default
// is made up here and the writer can leave them out again.
std::expected<WatchSubscription, WatchListError> read_subscription(const YamlNode& root) {
  OPC_WL_TRY(map, yaml_get_mapping(root, "subscription"));
  WatchSubscription sub;
  OPC_WL_TRY(name_node, yaml_get_required(*map, "name"));
  OPC_WL_TRY(name, yaml_text_value(*name_node, "name"));
  sub.name = std::move(name);
  OPC_WL_TRY(interval_node, yaml_get_required(*map, "publishingInterval"));
  OPC_WL_TRY(interval, yaml_duration_ms(*interval_node, "publishingInterval"));
  sub.publishing_interval_ms = interval;
  OPC_WL_TRY(keep_alive, optional_uint(*map, "keepAliveCount"));
  sub.keep_alive_count = keep_alive;
  OPC_WL_TRY(lifetime, optional_uint(*map, "lifetimeCount"));
  sub.lifetime_count = lifetime;
  return sub;
}

// A deadband number: a scalar reading as a finite decimal number that is zero or more.
std::expected<double, WatchListError> deadband_number(const YamlNode& node) {
  if (!node.is_scalar()) return std::unexpected(field("expected text", "deadband", node.line));
  const auto value = korv::yaml::parse_float_text(node.text);
  // The finite test is needed beside the sign test, because NaN compares false with everything and
  // `*value < 0` alone would let it pass.
  if (!value || !std::isfinite(*value) || *value < 0) {
    return std::unexpected(
        field(fmt::format("`{}` is not a number that is zero or more", node.text), "deadband", node.line));
  }
  return *value;
}

// A missing key gives the default Deadband. Once the key is present, exactly one of the two kinds
// must be given: neither or both is an error, so that no kind silently wins over the other.
std::expected<Deadband, WatchListError> read_deadband(const YamlNode& item) {
  const YamlNode* value = yaml_lookup(item, "deadband");
  if (value == nullptr) return Deadband{};
  if (!value->is_mapping()) {
    return std::unexpected(
        field("expected `{ absolute: <number> }` or `{ percent: <number> }`", "deadband", value->line));
  }
  const YamlNode* absolute = yaml_lookup(*value, "absolute");
  const YamlNode* percent = yaml_lookup(*value, "percent");
  if (absolute != nullptr && percent != nullptr) {
    return std::unexpected(field("`absolute` and `percent` cannot both be set", "deadband", value->line));
  }
  if (absolute == nullptr && percent == nullptr) {
    return std::unexpected(field("expected `absolute` or `percent`", "deadband", value->line));
  }
  if (absolute != nullptr) {
    OPC_WL_TRY(number, deadband_number(*absolute));
    return Deadband{Deadband::Absolute{number}};
  }
  OPC_WL_TRY(number, deadband_number(*percent));
  // Both ends are allowed: 100 passes and 100.5 is refused. The lower end was already checked by
  // deadband_number.
  if (number > 100) return std::unexpected(field("percent is between 0 and 100", "deadband", percent->line));
  return Deadband{Deadband::Percent{number}};
}

// Used by the writer on values that may not have come from a file. Infinity and NaN are refused as
// well as negative numbers.
bool finite_not_negative(double v) { return std::isfinite(v) && !(v < 0); }

}  // namespace

// Reads one entry of `items`. Only `node` is required; label, sampling and queue stay unset when
// their keys are missing.
std::expected<WatchItem, WatchListError> read_watch_item(const YamlNode& node) {
  if (!node.is_mapping()) {
    return std::unexpected(field("each item is a mapping with at least `node`", "items", node.line));
  }
  WatchItem item;
  const YamlNode* node_value = yaml_lookup(node, "node");
  if (node_value == nullptr) return std::unexpected(WatchListError::missing("node", node.line));
  OPC_WL_TRY(node_text, yaml_text_value(*node_value, "node"));
  auto parsed = parse_watch_node(node_text);
  // parse_watch_node knows only the text and returns a plain message, so the key and line are
  // added here.
  if (!parsed) return std::unexpected(field(std::move(parsed.error()), "node", node_value->line));
  item.node = std::move(*parsed);
  OPC_WL_TRY(deadband, read_deadband(node));
  item.deadband = deadband;
  OPC_WL_TRY(label, optional_text(node, "label"));
  item.label = std::move(label);
  if (const YamlNode* sampling = yaml_lookup(node, "sampling")) {
    OPC_WL_TRY(ms, yaml_duration_ms(*sampling, "sampling"));
    item.sampling_ms = ms;
  }
  OPC_WL_TRY(queue, optional_uint(node, "queue"));
  item.queue_size = queue;
  return item;
}

// Reads a whole document and stops at the first error. Whether an item's alias is declared is not
// checked here; resolve_watch_items reports such an item as UnknownAlias, and write_watch_list
// refuses it.
std::expected<WatchList, WatchListError> parse_watch_list_text(std::string_view text) {
  OPC_WL_TRY(lines, split_yaml_lines(text));
  OPC_WL_TRY(root, parse_yaml_document(std::move(lines)));
  if (!root.is_mapping()) return std::unexpected(WatchListError::syntax(std::string(document_shape), root.line));

  OPC_WL_TRY(version_node, yaml_get_required(root, "version"));
  OPC_WL_TRY(version, yaml_uint_value(*version_node, "version"));
  // The version is checked before the other sections are read, so a file with another version is
  // reported as such and not as having missing or wrong keys.
  if (version != 1) return std::unexpected(WatchListError::version_not_supported(version, version_node->line));

  WatchList list;
  OPC_WL_TRY(server, yaml_get_mapping(root, "server"));
  OPC_WL_TRY(uri_node, yaml_get_required(*server, "applicationUri"));
  OPC_WL_TRY(uri, yaml_text_value(*uri_node, "applicationUri"));
  list.application_uri = std::move(uri);

  OPC_WL_TRY(namespaces, read_namespaces(root));
  list.namespaces = std::move(namespaces);

  OPC_WL_TRY(subscription, read_subscription(root));
  list.subscription = std::move(subscription);

  OPC_WL_TRY(items, yaml_items_node(root));
  // A list is read in order, and one bad element fails the whole document. An `items` key without
  // a value counts as an empty list; any other kind of node is an error.
  if (items->is_sequence()) {
    list.items.reserve(items->items.size());
    for (const auto& element : items->items) {
      OPC_WL_TRY(item, read_watch_item(element));
      list.items.push_back(std::move(item));
    }
  } else if (!items->is_null()) {
    return std::unexpected(field("expected a list", "items", items->line));
  }
  return list;
}

// Returns the text beside the outcome, so a caller still has the text when parsing fails. The text
// is empty only if reading failed or the file itself is empty.
WatchListFile read_watch_list_file(const std::filesystem::path& path) {
  const std::string shown = path.string();
  auto read = korv::read_whole_file(path);
  if (!read) return {std::string(), std::unexpected(read.error())};
  // Refers to the buffer inside `read`, which the returns below move from; it must not be used
  // after that.
  std::string& text = *read;
  // Checked before parsing, so the parser gets valid UTF-8. The text handed back is a sanitized
  // copy, which can differ from the bytes on disk.
  if (!korv::text::is_valid_utf8(text)) {
    return {korv::text::sanitize_utf8(text), std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", shown))};
  }
  auto list = parse_watch_list_text(text);
  if (!list) return {std::move(text), std::unexpected(fmt::format("{}: {}", shown, list.error().text()))};
  return {std::move(text), std::move(*list)};
}

// Gives just the list or the message; the text is dropped with the temporary.
std::expected<WatchList, std::string> read_watch_list_text(const std::filesystem::path& path) {
  return std::move(read_watch_list_file(path).list);
}

std::expected<std::string, WatchListError> write_watch_list(const WatchList& list) {
  // Values the file cannot hold are refused before anything is written.
  const auto refuse = [](std::string message, std::string_view key) {
    // The list comes from memory and has no source position, so the line is 0.
    return std::unexpected(WatchListError::field(std::move(message), std::string(key), 0));
  };
  for (std::size_t i = 0; i < list.namespaces.size(); ++i) {
    const NamespaceAlias& a = list.namespaces[i];
    // Aliases are later written as bare keys without quoting, which works only because this check
    // limits their characters.
    if (!is_alias_name(a.alias)) return refuse(fmt::format("`{}` is not a valid alias", a.alias), "namespaces");
    // Compares with the earlier entries only, so each pair is looked at once and the error appears
    // at the second declaration.
    for (std::size_t j = 0; j < i; ++j) {
      if (list.namespaces[j].alias == a.alias) {
        return refuse(fmt::format("the alias `{}` is declared twice", a.alias), "namespaces");
      }
    }
    if (a.uri.empty()) return refuse(fmt::format("the alias `{}` has an empty URI", a.alias), "namespaces");
  }
  if (!finite_not_negative(list.subscription.publishing_interval_ms)) {
    return refuse("must be a finite, non-negative number of milliseconds", "publishingInterval");
  }
  for (const auto& item : list.items) {
    // An empty URI would be written as a node text that parse_watch_node refuses on reading.
    if (const auto* u = std::get_if<WatchNode::Uri>(&item.node.value); u != nullptr && u->uri.empty()) {
      return refuse("an empty namespace URI", "node");
    }
    // Without a declaration the saved file would hold an item that cannot be resolved to a
    // namespace.
    if (const auto* a = std::get_if<WatchNode::Alias>(&item.node.value)) {
      bool declared = false;
      for (const auto& d : list.namespaces) declared = declared || d.alias == a->alias;
      if (!declared) return refuse(fmt::format("the alias `{}` is not declared", a->alias), "node");
    }
    if (item.sampling_ms && !finite_not_negative(*item.sampling_ms)) {
      return refuse("must be a finite, non-negative number of milliseconds", "sampling");
    }
    if (const auto* d = std::get_if<Deadband::Absolute>(&item.deadband.value);
        d != nullptr && !finite_not_negative(d->value)) {
      return refuse("absolute must be finite and not negative", "deadband");
    }
    // The condition is written as a negated "is valid", so NaN is refused together with values
    // below 0 or above 100.
    if (const auto* d = std::get_if<Deadband::Percent>(&item.deadband.value);
        d != nullptr && !(finite_not_negative(d->value) && d->value <= 100)) {
      return refuse("percent must be between 0 and 100", "deadband");
    }
  }

  using korv::yaml::float_text;
  std::string out;
  out.append("# OPC Vantry watch list. NodeIds are stored by namespace URI, never by index.\n");
  out.append("version: 1\n");
  out.append("server:\n  applicationUri: ");
  write_yaml_scalar(out, list.application_uri);
  out.push_back('\n');
  if (!list.namespaces.empty()) {
    out.append("namespaces:\n");
    for (const auto& a : list.namespaces) {
      out.append("  ").append(a.alias).append(": ");
      write_yaml_scalar(out, a.uri);
      out.push_back('\n');
    }
  }
  out.append("subscription:\n  name: ");
  write_yaml_scalar(out, list.subscription.name);
  // The number is always written in milliseconds with its unit, whatever unit the list was read
  // with.
  out.append("\n  publishingInterval: ").append(float_text(list.subscription.publishing_interval_ms)).append("ms\n");
  if (list.subscription.keep_alive_count) out.append(fmt::format("  keepAliveCount: {}\n", *list.subscription.keep_alive_count));
  if (list.subscription.lifetime_count) out.append(fmt::format("  lifetimeCount: {}\n", *list.subscription.lifetime_count));
  // An empty list is written explicitly as a flow sequence, and the function ends here because no
  // item lines follow.
  if (list.items.empty()) {
    out.append("items: []\n");
    return out;
  }
  out.append("items:\n");
  for (const auto& item : list.items) {
    out.append("  - node: ");
    // Node texts and labels can contain characters with a meaning in YAML, such as a colon, so
    // they go through the scalar writer.
    write_yaml_scalar(out, watch_node_text(item.node));
    out.push_back('\n');
    if (item.label) {
      out.append("    label: ");
      write_yaml_scalar(out, *item.label);
      out.push_back('\n');
    }
    // Optional keys are indented by four spaces to line up with `node` after the dash; another
    // depth would break the mapping.
    if (item.sampling_ms) out.append("    sampling: ").append(float_text(*item.sampling_ms)).append("ms\n");
    if (item.queue_size) out.append(fmt::format("    queue: {}\n", *item.queue_size));
    // When the deadband is neither absolute nor percent no line is written, and read_deadband
    // turns the missing key back into the default.
    if (const auto* d = std::get_if<Deadband::Absolute>(&item.deadband.value)) {
      out.append("    deadband: { absolute: ").append(float_text(d->value)).append(" }\n");
    } else if (const auto* p = std::get_if<Deadband::Percent>(&item.deadband.value)) {
      out.append("    deadband: { percent: ").append(float_text(p->value)).append(" }\n");
    }
  }
  return out;
}

}  // namespace opc
