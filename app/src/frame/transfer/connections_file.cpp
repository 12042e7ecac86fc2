/*
 * Turns exported connections and sites into one JSON text, and such a text back into entries and
 * sites. Reading parses under a depth limit, tells three layouts apart by a marker text at the top
 * level, and passes the arrays to helpers that append to a single result. A bad entry takes its
 * own slot as an error, so the rest are still read. The whole read fails only when the text does
 * not parse, is not an object, carries no known marker, or has an unusable version.
 */
#include "frame/transfer/connections_file.hpp"

#include <fmt/format.h>

#include "korv/json/limited.hpp"
#include "korv/protocol_name.hpp"
#include "protocol_kinds.hpp"

namespace korvel {
namespace {

using json = nlohmann::json;

// The refusal text in read_connections_file spells this number out, so change both together.
constexpr std::size_t max_depth = 64;

const char* const not_ours = "Not a connections file of Korvel, Mb Vantry or OPC Vantry";

bool is_text(const json& object, const char* key, std::string_view want) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == want;
}

// A version that is a whole number of 0 or more.
std::optional<std::uint64_t> whole_version(const json& object) {
  // The parser stores whole numbers of 0 or more as unsigned, so that case comes first and the
  // signed one mainly turns negatives away: 1 gives 1, while -1, 1.0 and "1" give none.
  auto it = object.find("version");
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

// The pointer reaches into `object` and lives no longer than it does. A missing key and a value of
// another type both give null, which the readers take as an empty list.
const json* array_at(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return nullptr;
  return &*it;
}

// Every element with one protocol: the objects are the entries.
void read_single(ConnectionsFile& file, const json* list, korv::ProtocolKind kind) {
  if (list == nullptr) return;
  std::size_t n = 0;
  for (const auto& element : *list) {
    // Counted before the check, so messages give places from 1 in the file: for [{}, 5] the second
    // element reads "Entry 2 is not a connection".
    ++n;
    if (element.is_object()) file.entries.emplace_back(FileConnection{kind, element});
    else file.entries.emplace_back(std::unexpected(fmt::format("Entry {} is not a connection", n)));
  }
}

// Each element names its own protocol and holds the connection.
void read_own(ConnectionsFile& file, const json* list) {
  if (list == nullptr) return;
  std::size_t n = 0;
  for (const auto& element : *list) {
    ++n;
    std::optional<korv::ProtocolKind> kind;
    if (element.is_object()) {
      auto p = element.find("protocol");
      if (p != element.end() && p->is_string()) kind = protocol_from_key(p->get_ref<const std::string&>());
    }
    // Also stops elements that are not objects, so the lookup of "connection" below runs on
    // objects only.
    if (!kind) {
      file.entries.emplace_back(std::unexpected(fmt::format("Entry {} names no protocol Korvel knows", n)));
      continue;
    }
    auto c = element.find("connection");
    if (c == element.end()) {
      file.entries.emplace_back(std::unexpected(fmt::format("Entry {} holds no connection", n)));
    } else if (!c->is_object()) {
      file.entries.emplace_back(std::unexpected(fmt::format("Entry {} is not a connection", n)));
    } else {
      file.entries.emplace_back(FileConnection{*kind, *c});
    }
  }
}

void read_sites(ConnectionsFile& file, const json* list) {
  if (list == nullptr) return;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    auto id = element.find("id");
    auto name = element.find("name");
    // Sites lacking a text id or name are dropped without a message, unlike entries. The end tests
    // must precede the type tests, which dereference the iterators.
    if (id == element.end() || name == element.end() || !id->is_string() || !name->is_string()) continue;
    file.sites.push_back({id->get<std::string>(), name->get<std::string>()});
  }
}

}  // namespace

std::string_view protocol_key(korv::ProtocolKind kind) { return korv::protocol_folder_name(kind); }

std::optional<korv::ProtocolKind> protocol_from_key(std::string_view key) {
  for (korv::ProtocolKind kind : protocol_kinds) {
    // An empty key is refused first, since a kind without a folder name would otherwise match it.
    if (!key.empty() && korv::protocol_folder_name(kind) == key) return kind;
  }
  return std::nullopt;
}

// Bytes that are not valid UTF-8 are written as the replacement character; the default handler
// would throw instead.
std::string write_connections_text(const std::vector<ExportEntry>& entries, const std::vector<korv::Site>& sites) {
  json doc = json::object();
  json list = json::array();
  for (const auto& e : entries) {
    list.push_back(json{{"connection", e.connection}, {"protocol", std::string(protocol_key(e.kind))}});
  }
  json site_list = json::array();
  for (const auto& s : sites) site_list.push_back(json{{"id", s.id}, {"name", s.name}});
  doc["connections"] = std::move(list);
  doc["sites"] = std::move(site_list);
  doc["type"] = std::string(connections_file_type);
  // The reader refuses anything above 1, so raising this means raising its limit too.
  doc["version"] = 1;
  // The object is a sorted map, so every object's keys come out in ascending byte order.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

std::expected<ConnectionsFile, std::string> read_connections_file(std::string_view text) {
  auto parsed = korv::json::parse_limited(text, max_depth);
  if (!parsed) {
    if (parsed.error().too_deep) return std::unexpected(std::string("Not a connections file: nesting deeper than 64 levels"));
    return std::unexpected("Not a connections file: " + parsed.error().message);
  }
  const json doc = std::move(*parsed);
  if (!doc.is_object()) return std::unexpected(std::string(not_ours));

  ConnectionsFile file;
  if (is_text(doc, "format", "opc-ui-connections")) {
    read_single(file, array_at(doc, "profiles"), korv::kind_opcua);
    return file;
  }
  if (is_text(doc, "type", "Mb Vantry Connections")) {
    read_single(file, array_at(doc, "connections"), korv::kind_modbus);
    return file;
  }
  if (is_text(doc, "type", connections_file_type)) {
    // A missing, negative or fractional version falls through to the general refusal. 0 and 1 are
    // read, and 2 gets the message about a newer Korvel.
    if (auto version = whole_version(doc)) {
      if (*version > 1) {
        return std::unexpected(fmt::format("This file is version {}, from a newer Korvel: update to import it", *version));
      }
      read_sites(file, array_at(doc, "sites"));
      read_own(file, array_at(doc, "connections"));
      return file;
    }
  }
  return std::unexpected(std::string(not_ours));
}

}  // namespace korvel
