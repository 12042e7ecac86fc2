// recording.json: rendering, the atomic save and the strict reader.
#include "opc/recording/manifest.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv/json/record.hpp"
#include "korv/json/tree.hpp"
#include "korv/write_in_place.hpp"

namespace opc {
namespace {

using korv::json::Fields;
using korv::json::Record;
using korv::json::Result;
using korv::json::Value;

// Converts a Manifest to JSON text and back, and saves it in a recording's folder. Reading goes
// from text to a JSON tree, then through read_manifest_value and its helpers for items, lists and
// the state, and last through the version check. The readers address fields by their position in
// the key arrays below, while manifest_text writes the keys by name, so a new field has to be
// added in the array, the reader and the writer together. The order of these state names must
// match the numeric values of RecordingState, as both directions cast between the two.
constexpr std::array<std::string_view, 3> state_names = {"recording", "complete", "failed"};
// The position is what read_manifest_value uses: "started_ms" is entry 7 and is read with
// count(7). A key inserted in the middle shifts the later numbers.
constexpr std::array<std::string_view, 18> manifest_keys = {
    "version", "name",       "server", "server_name", "endpoint_url", "policy",
    "mode",    "started_ms", "ended_ms", "state",     "error",        "namespaces",
    "items",   "values",     "chunks", "messages",    "dropped_values", "dropped_chunks"};
// Same rule as above: read_item asks for "unit" as 4. The order here differs from the one in which
// manifest_text writes the item, where "initial" also comes before "unit" but the keys are set by
// name.
constexpr std::array<std::string_view, 5> item_keys = {"node", "name", "data_type", "initial", "unit"};
constexpr std::array<std::string_view, 2> initial_keys = {"value", "status"};

template <class T>
nlohmann::ordered_json optional_json(const std::optional<T>& v) {
  // An absent value is written as null, so the key is still present in the file.
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

Result<ManifestInitial> read_initial(const Value& v) {
  auto record = Record::open(v, "struct Initial", initial_keys);
  if (!record) return std::unexpected(record.error());
  Fields f(*record);
  ManifestInitial out;
  out.value = f.or_default(0, std::string(), korv::json::read_string);
  out.status = f.or_default(1, std::string(), korv::json::read_string);
  // Errors are collected in the Fields object while the reads go on, so this check must come after
  // the last read and before the result is used.
  if (f.error) return std::unexpected(*f.error);
  return out;
}

Result<ManifestItem> read_item(const Value& v) {
  auto record = Record::open(v, "struct ManifestItem", item_keys);
  if (!record) return std::unexpected(record.error());
  Fields f(*record);
  ManifestItem out;
  out.node = f.or_default(0, std::string(), korv::json::read_string);
  out.name = f.or_default(1, std::string(), korv::json::read_string);
  out.data_type = f.optional(2, korv::json::read_string);
  // Nested reader: an error inside the initial value surfaces as an error of this item.
  out.initial = f.optional(3, read_initial);
  out.unit = f.or_default(4, std::string(), korv::json::read_string);
  if (f.error) return std::unexpected(*f.error);
  return out;
}

// The first element that fails ends the list with its error; no partial list is returned.
template <class T, class Read>
Result<std::vector<T>> read_list(const Value& v, Read read) {
  auto elements = korv::json::read_sequence(v);
  if (!elements) return std::unexpected(elements.error());
  std::vector<T> out;
  out.reserve(elements->size());
  for (const Value& e : *elements) {
    auto one = read(e);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

Result<RecordingState> read_state(const Value& v) {
  auto index = korv::json::read_unit_variant(v, state_names);
  if (!index) return std::unexpected(index.error());
  // The index is a position in state_names, so "failed" gives 2 and becomes the enum value 2.
  return static_cast<RecordingState>(*index);
}

Result<Manifest> read_manifest_value(const Value& v) {
  auto record = Record::open(v, "struct Manifest", manifest_keys);
  if (!record) return std::unexpected(record.error());
  Fields f(*record);
  auto text = [&](std::size_t i) { return f.or_default(i, std::string(), korv::json::read_string); };
  auto count = [&](std::size_t i) { return f.or_default(i, std::uint64_t{0}, korv::json::read_u64); };
  Manifest m;
  // A missing version becomes 0, and read_manifest compares that 0 with the supported version.
  m.version = f.or_default(0, std::uint32_t{0}, korv::json::read_u32);
  m.name = text(1);
  m.server = text(2);
  m.server_name = text(3);
  m.endpoint_url = text(4);
  m.policy = text(5);
  m.mode = text(6);
  m.started_ms = count(7);
  m.ended_ms = f.optional(8, korv::json::read_u64);
  // Without a state the manifest counts as still recording.
  m.state = f.or_default(9, RecordingState::Recording, read_state);
  m.error = f.optional(10, korv::json::read_string);
  m.namespaces = f.or_default(11, std::vector<std::string>{},
                              [](const Value& e) { return read_list<std::string>(e, korv::json::read_string); });
  m.items = f.or_default(12, std::vector<ManifestItem>{},
                         [](const Value& e) { return read_list<ManifestItem>(e, read_item); });
  m.values = count(13);
  m.chunks = count(14);
  m.messages = count(15);
  m.dropped_values = count(16);
  m.dropped_chunks = count(17);
  if (f.error) return std::unexpected(*f.error);
  return m;
}

}  // namespace

std::string_view recording_state_name(RecordingState state) {
  const auto i = static_cast<std::size_t>(state);
  // A value outside the enum's names is shown as "recording" instead of reading past the array.
  return i < state_names.size() ? state_names[i] : state_names[0];
}

std::string manifest_text(const Manifest& m) {
  using Json = nlohmann::ordered_json;
  // ordered_json keeps the insertion order, so the order of the assignments below is the order of
  // the keys in the file.
  Json items = Json::array();
  for (const auto& item : m.items) {
    // Two pairs that each start with a string make the library build an object here, not an array
    // of arrays.
    Json initial = item.initial ? Json{{"value", item.initial->value}, {"status", item.initial->status}} : Json(nullptr);
    Json one = Json::object();
    one["node"] = item.node;
    one["name"] = item.name;
    one["data_type"] = optional_json(item.data_type);
    one["initial"] = std::move(initial);
    one["unit"] = item.unit;
    items.push_back(std::move(one));
  }
  Json out = Json::object();
  out["version"] = m.version;
  out["name"] = m.name;
  out["server"] = m.server;
  out["server_name"] = m.server_name;
  out["endpoint_url"] = m.endpoint_url;
  out["policy"] = m.policy;
  out["mode"] = m.mode;
  out["started_ms"] = m.started_ms;
  out["ended_ms"] = optional_json(m.ended_ms);
  out["state"] = recording_state_name(m.state);
  out["error"] = optional_json(m.error);
  out["namespaces"] = m.namespaces;
  out["items"] = std::move(items);
  out["values"] = m.values;
  out["chunks"] = m.chunks;
  out["messages"] = m.messages;
  out["dropped_values"] = m.dropped_values;
  out["dropped_chunks"] = m.dropped_chunks;
  // Texts that are not UTF-8 (a name from another computer) are written with U+FFFD in place.
  return out.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::error_code> save_manifest(const std::filesystem::path& folder, const Manifest& manifest) {
  korv::WriteOptions options;
  // The folder must exist already: the recorder makes it during its setup, before the first save.
  options.create_parents = false;
  // On a full disk the manifest is written over in place, so a failed recording still says so.
  return korv::write_text_file_or_in_place(folder / "recording.json", manifest_text(manifest), options);
}

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  auto tree = korv::json::parse_tree(text);
  if (!tree) return std::unexpected(tree.error().text(text));
  auto manifest = read_manifest_value(*tree);
  if (!manifest) return std::unexpected(manifest.error().text(text));
  // Checked after the whole structure was read, so a file of another version whose fields don't
  // parse reports the field error and not this one.
  if (manifest->version != manifest_format_version)
    return std::unexpected(fmt::format("recording format version {} is not supported (this reads version {})",
                                       manifest->version, manifest_format_version));
  return std::move(*manifest);
}

}  // namespace opc
