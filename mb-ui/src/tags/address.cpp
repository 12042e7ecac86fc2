// Tags on Modbus registers: the label of a tag's address, the registers a tag can point at, a
// typed address read back, and the action that opens the address tool.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "mb/address.hpp"
#include "explorer/labels.hpp"
#include "tags/address.hpp"
#include "store/settings.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

// Translates between a tag's stored Modbus address, which is a unit and a register number without
// a table, and the text a user sees or types. Label, choices and parser follow one path:
// connection profile, then the device with that unit, then the map file it names, then a register.
// Because the stored address names no table, register_at decides which register a number means,
// and the choices and labels both rely on it. Nothing here changes the store; the lookups return
// pointers into it, so they last only as long as its entries do.
bool is_word_table(RegisterKind kind) { return kind == RegisterKind::Input || kind == RegisterKind::Holding; }

// Null both when the file is not in the store and when its entry holds no map, so callers treat
// the two alike.
const DeviceMap* map_of(const ModbusStore& store, const std::string& file) {
  auto it = store.maps.find(file);
  return it == store.maps.end() || !it->second.map ? nullptr : it->second.map.get();
}

// The first device with the unit wins if a profile lists the same unit twice.
const engine::DeviceProfile* device_of(const ConnectionProfile& p, std::uint8_t unit) {
  auto it = std::find_if(p.devices.begin(), p.devices.end(), [&](const auto& d) { return d.unit == unit; });
  return it == p.devices.end() ? nullptr : &*it;
}

// The array is indexed by the numeric value of DataTypeKind, so its order must follow the
// enumeration. Ascii has no entry and is handled first, because its text carries a length: "ascii
// { len: 8 }".
std::string type_name(const DataType& type) {
  static constexpr std::string_view names[] = {"bool", "i16", "u16", "i32", "u32", "f32", "i64",
                                               "u64",  "f64", "bits", "enum", "timeofday", "bcd16"};
  if (type.kind == DataTypeKind::Ascii) return fmt::format("ascii {{ len: {} }}", type.len);
  return std::string(names[static_cast<std::size_t>(type.kind)]);
}

// Splits at runs of white space, the middle dot, '/' and ':'.
std::vector<std::string_view> address_words(std::string_view text) {
  // The words are views into `text` and must not outlive it.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Gives the separator's length in bytes, 0 for none. The middle dot is two bytes in UTF-8 and
  // must be skipped whole, or its second byte would start a word.
  auto separator_at = [&](std::size_t at) -> std::size_t {
    if (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '/' || text[at] == ':') return 1;
    if (text.substr(at).starts_with("\xC2\xB7")) return 2;
    return 0;
  };
  while (i < text.size()) {
    if (std::size_t n = separator_at(i)) {
      i += n;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && separator_at(j) == 0) ++j;
    words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// Two passes, so an input or holding register wins over a coil or discrete input at the same
// number wherever they stand in the map. Within a pass the map's order decides.
const MapRegister* register_at(const DeviceMap& map, std::uint16_t address) {
  for (const auto& r : map.registers)
    if (is_word_table(r.kind) && r.address == address) return &r;
  for (const auto& r : map.registers)
    if (!is_word_table(r.kind) && r.address == address) return &r;
  return nullptr;
}

void push_register_address(std::string& out, const MapRegister& reg, AddressNotation notation) {
  out += format_register_address(reg.address, reg.kind, notation);
  const std::uint16_t words = reg.type.register_count();
  if (is_word_table(reg.kind) && words > 1) {
    // The sum is made in 32 bits and capped: two words at 10 end at 11, while two words at 65535
    // would wrap to 0 in 16 bits and instead end at 65535.
    const auto last = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{reg.address} + words - 1, 65535));
    out += "\xE2\x80\x93" + format_register_address(last, reg.kind, notation);
  }
}

// "Pump #2 (East)" becomes "pump_2_east". A run of other characters only sets `gap`, and the
// underscore is written when the next letter or digit arrives, so none leads, trails or doubles.
// Bytes of non-ASCII letters count as gaps, so a name made only of them gives an empty slug.
std::string device_slug(std::string_view name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) {
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(u));
    } else {
      gap = true;
    }
  }
  return out;
}

std::string tag_address_label(const ModbusStore& store, AddressNotation notation, const korv::Tag& tag) {
  const auto* a = std::get_if<korv::ModbusAddress>(&tag.address.value);
  if (a == nullptr) return "";
  if (const ConnectionProfile* p = store.find_profile(tag.connection)) {
    if (const auto* d = device_of(*p, a->unit)) {
      if (const DeviceMap* map = map_of(store, d->map_file)) {
        if (const MapRegister* r = register_at(*map, a->reg)) {
          std::string label = fmt::format("unit {} \xC2\xB7 ", a->unit);
          push_register_address(label, *r, notation);
          return label + " " + r->name;
        }
      }
    }
  }
  // Reached when the profile, device, map or register is not found. The table is unknown then, so
  // the number is written as a holding register.
  return fmt::format("unit {} \xC2\xB7 {}", a->unit, format_register_address(a->reg, RegisterKind::Holding, notation));
}

std::vector<korv::TagDraft> tag_address_choices(const ModbusStore& store, AddressNotation notation, std::string_view connection) {
  std::vector<korv::TagDraft> out;
  const ConnectionProfile* p = store.find_profile(connection);
  if (p == nullptr) return out;
  for (const auto& d : p->devices) {
    const DeviceMap* map = map_of(store, d.map_file);
    if (map == nullptr) continue;
    const std::string slug = device_slug(d.name);
    for (const auto& r : map->registers) {
      // Skips a register hidden by another at the same number, such as coil 5 beside holding
      // register 5: a tag stores only the number and would resolve to the other one.
      if (register_at(*map, r.address) != &r) continue;
      korv::TagDraft draft;
      draft.connection = std::string(connection);
      draft.address.value = korv::ModbusAddress{d.unit, r.address};
      draft.name = slug.empty() ? r.name : slug + "." + r.name;
      draft.unit = r.unit;
      std::string where;
      push_register_address(where, r, notation);
      draft.detail = fmt::format("unit {} \xC2\xB7 {} \xC2\xB7 {} \xC2\xB7 {}", d.unit, where, kind_keyword(r.kind), type_name(r.type));
      out.push_back(std::move(draft));
    }
  }
  return out;
}

std::expected<korv::TagAddress, std::string> parse_tag_address(const ModbusStore& store, AddressNotation notation,
                                                              std::string_view connection, std::string_view text) {
  std::string_view rest = trim(text);
  // The prefix is optional and needs no space after it: "unit 10 12", "unit10 12" and "10 12" read
  // the same.
  if (rest.size() >= 4 && rest.starts_with("unit")) rest.remove_prefix(4);
  const auto words = address_words(rest);
  // Words after the second are ignored, so a full label with the register's name at its end can be
  // read back.
  if (words.size() < 2) return std::unexpected(std::string("Write the unit and the register: unit 10 \xC2\xB7 12"));
  // The limit of 255 is what makes the later casts to eight bits lossless.
  const auto unit = strict_unsigned(words[0], 255);
  if (!unit) return std::unexpected(fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D is not a unit id (0 to 255)", words[0]));
  const ConnectionProfile* p = store.find_profile(connection);
  if (p == nullptr) return std::unexpected(std::string("The connection is not saved"));
  const auto* d = device_of(*p, static_cast<std::uint8_t>(*unit));
  if (d == nullptr) return std::unexpected(fmt::format("{} has no device with unit {}", p->name, *unit));
  std::string_view word = words[1];
  // Keeps the start of a range: "40001–40002" gives "40001". With no dash both finds return npos
  // and the whole word stays.
  word = word.substr(0, std::min(word.find("\xE2\x80\x93"), word.find('-')));
  korv::TagAddress out;
  if (const DeviceMap* map = map_of(store, d->map_file)) {
    for (const auto& r : map->registers) {
      // Names are tried before numbers and must match exactly, case included.
      if (r.name == word) {
        out.value = korv::ModbusAddress{static_cast<std::uint8_t>(*unit), r.address};
        return out;
      }
    }
  }
  RegisterKind table = RegisterKind::Holding;
  // Only Modicon notation can name the table in the number itself; otherwise the word is read as a
  // holding register.
  if (notation == AddressNotation::Modicon) table = modicon_table_digit(word).value_or(RegisterKind::Holding);
  const auto address = parse_register_address(word, table, notation);
  if (!address) return std::unexpected(address.error().message());
  out.value = korv::ModbusAddress{static_cast<std::uint8_t>(*unit), *address};
  return out;
}

std::optional<korv::Action> address_tool_action() {
  korv::Action a;
  a.group = "Actions";
  a.title = "Read or write a Modbus address\xE2\x80\xA6";
  a.detail = "any unit, any table, no map needed";
  a.target = std::string("address");
  a.glyph = MB_GLYPH("binary");
  return a;
}

}  // namespace mb::ui
