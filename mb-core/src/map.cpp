/*
 * Parses the words a register map is written with, such as data types, tables, word orders and
 * scales, and checks a finished map, returning its findings gravest first. The check makes one
 * pass over the registers, testing each by itself while an index gathers start addresses, names
 * and places. What depends on later registers, namely references to words not yet seen and
 * repeated names, is settled after that pass. Overlaps and gaps then come from the sorted tables.
 * Until the final ordering by severity, findings are tracked by their index in the list, so steps
 * that rebuild it must come after those that use the indexes.
 */
#include "mb/map.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "address_order.hpp"
#include "mb/plan.hpp"
#include "name_buckets.hpp"
#include "number_text.hpp"

namespace mb {
namespace {

using korv::text::ascii_lower;
using korv::text::trim_white_space;

// Independent of the locale. Bytes of multi-byte UTF-8 characters lie outside 'a' to 'z' and pass
// unchanged.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Findings add an "s" for the plural, as in "inputs are read-only", so these stay singular words.
std::string_view kind_keyword(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "coil";
    case RegisterKind::Discrete: return "discrete";
    case RegisterKind::Input: return "input";
    case RegisterKind::Holding: return "holding";
  }
  return "holding";
}

bool is_bit_table(RegisterKind kind) { return kind == RegisterKind::Coil || kind == RegisterKind::Discrete; }

// parse_data_type reads these spellings back, given an ASCII length of 1 to 255. A type added here
// needs an entry there as well.
std::string DataType::text() const {
  switch (kind) {
    case DataTypeKind::Bool: return "bool";
    case DataTypeKind::I16: return "int16";
    case DataTypeKind::U16: return "uint16";
    case DataTypeKind::I32: return "int32";
    case DataTypeKind::U32: return "uint32";
    case DataTypeKind::F32: return "float32";
    case DataTypeKind::I64: return "int64";
    case DataTypeKind::U64: return "uint64";
    case DataTypeKind::F64: return "float64";
    case DataTypeKind::Bits: return "bits";
    case DataTypeKind::Enum: return "enum";
    case DataTypeKind::TimeOfDay: return "time_of_day";
    case DataTypeKind::Bcd16: return "bcd16";
    case DataTypeKind::Ascii: return fmt::format("ascii:{}", len);
  }
  return "uint16";
}

std::uint16_t DataType::register_count() const {
  switch (kind) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32: return 2;
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return 4;
    // Two characters share a register, rounded up: 5 characters take 3 registers. Length 0 still
    // counts as 1, so no type has zero width.
    case DataTypeKind::Ascii: return static_cast<std::uint16_t>(std::max(1, (len + 1) / 2));
    default: return 1;
  }
}

std::string_view word_order_text(WordOrder order) {
  switch (order) {
    case WordOrder::ABCD: return "ABCD";
    case WordOrder::CDAB: return "CDAB";
    case WordOrder::BADC: return "BADC";
    case WordOrder::DCBA: return "DCBA";
  }
  return "ABCD";
}

// The view points into reg.unit and must not outlive the register. A time of day is shown without
// a unit.
std::string_view shown_unit(const MapRegister& reg) {
  return reg.type.kind == DataTypeKind::TimeOfDay ? std::string_view() : std::string_view(reg.unit);
}

std::string Scale::text() const {
  return std::string(op == Op::Mul ? "\u00D7" : "\u00F7") + korv::text::shortest_decimal(factor);
}

std::string UnknownDataType::message() const {
  return fmt::format(
      "unknown data type \"{}\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, bits, enum, "
      "time_of_day, bcd16, bool, ascii:N)",
      text);
}

// Matching ignores ASCII case and outer white space. The error keeps the trimmed input in its own
// case, so the message shows what was written.
std::expected<DataType, UnknownDataType> parse_data_type(std::string_view input) {
  const std::string_view trimmed = trim_white_space(input);
  const std::string lower = ascii_lower(trimmed);
  struct Name {
    std::string_view text;
    DataTypeKind kind;
  };
  static constexpr Name names[] = {
      {"bool", DataTypeKind::Bool},      {"bit", DataTypeKind::Bool},          {"coil", DataTypeKind::Bool},
      {"int16", DataTypeKind::I16},      {"i16", DataTypeKind::I16},           {"s16", DataTypeKind::I16},
      {"uint16", DataTypeKind::U16},     {"u16", DataTypeKind::U16},           {"int32", DataTypeKind::I32},
      {"i32", DataTypeKind::I32},        {"s32", DataTypeKind::I32},           {"uint32", DataTypeKind::U32},
      {"u32", DataTypeKind::U32},        {"float32", DataTypeKind::F32},       {"f32", DataTypeKind::F32},
      {"float", DataTypeKind::F32},      {"real", DataTypeKind::F32},          {"int64", DataTypeKind::I64},
      {"i64", DataTypeKind::I64},        {"s64", DataTypeKind::I64},           {"uint64", DataTypeKind::U64},
      {"u64", DataTypeKind::U64},        {"float64", DataTypeKind::F64},       {"f64", DataTypeKind::F64},
      {"double", DataTypeKind::F64},     {"bits", DataTypeKind::Bits},         {"bitfield", DataTypeKind::Bits},
      {"enum", DataTypeKind::Enum},      {"time_of_day", DataTypeKind::TimeOfDay}, {"tod", DataTypeKind::TimeOfDay},
      {"bcd16", DataTypeKind::Bcd16},    {"bcd", DataTypeKind::Bcd16},
  };
  if (!lower.empty()) {
    for (const auto& n : names) {
      if (lower == n.text) return DataType::of(n.kind);
    }
    if (lower.size() > 5 && lower.starts_with("ascii:")) {
      // A view into `lower`, which has to live until the number is read. Space and one '+' are
      // skipped, so "ascii: +8" gives length 8.
      std::string_view rest = trim_white_space(std::string_view(lower).substr(6));
      if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
      // A decimal number, leading zeros allowed ("ascii:008"); one too long to read fails.
      unsigned n = 0;
      // The digit check comes first because from_chars stops at a foreign character and still
      // reports success: "8x" would pass as 8. The limit of 255 keeps the cast to 8 bits exact.
      if (all_digits(rest) &&
          std::from_chars(rest.data(), rest.data() + rest.size(), n).ec == std::errc() && n >= 1 && n <= 255) {
        return DataType::ascii(static_cast<std::uint8_t>(n));
      }
    }
  }
  return std::unexpected(UnknownDataType{std::string(trimmed)});
}

// Empty input means Holding, so a map may leave the kind out. The error shows the text trimmed and
// in lower case.
std::expected<RegisterKind, std::string> parse_register_kind(std::string_view input) {
  const std::string lower = ascii_lower(trim_white_space(input));
  if (lower.empty() || lower == "hr" || lower == "holding" || lower == "holding_register") return RegisterKind::Holding;
  if (lower == "ir" || lower == "input" || lower == "input_register") return RegisterKind::Input;
  if (lower == "co" || lower == "coil") return RegisterKind::Coil;
  if (lower == "di" || lower == "discrete" || lower == "discrete_input") return RegisterKind::Discrete;
  return std::unexpected(fmt::format("unknown kind \"{}\" (holding, input, coil, discrete)", lower));
}

// Empty input means ABCD.
std::expected<WordOrder, std::string> parse_word_order(std::string_view input) {
  const std::string upper = ascii_upper(trim_white_space(input));
  if (upper.empty() || upper == "ABCD") return WordOrder::ABCD;
  if (upper == "CDAB") return WordOrder::CDAB;
  if (upper == "BADC") return WordOrder::BADC;
  if (upper == "DCBA") return WordOrder::DCBA;
  return std::unexpected(fmt::format("unknown word order \"{}\" (ABCD, CDAB, BADC, DCBA)", upper));
}

std::expected<Scale, std::string> parse_scale(std::string_view input) {
  const std::string_view trimmed = trim_white_space(input);
  if (trimmed.empty()) return Scale{};
  struct Prefix {
    std::string_view text;
    Scale::Op op;
  };
  // The first match wins, so "mul:" has to stand before "mul" and "div:" before "div"; otherwise
  // "mul:10" would leave ":10", which is not a number. Prefixes are matched with case, hence both
  // "x" and "X".
  static constexpr Prefix prefixes[] = {
      {"\u00D7", Scale::Op::Mul}, {"*", Scale::Op::Mul},    {"x", Scale::Op::Mul},    {"X", Scale::Op::Mul},
      {"mul:", Scale::Op::Mul},   {"mul", Scale::Op::Mul},  {"\u00F7", Scale::Op::Div}, {"/", Scale::Op::Div},
      {"div:", Scale::Op::Div},   {"div", Scale::Op::Div},
  };
  // A bare number multiplies: "0.1" gives Mul with 0.1, while "/100" gives Div with 100.
  Scale::Op op = Scale::Op::Mul;
  std::string_view rest = trimmed;
  for (const auto& p : prefixes) {
    if (trimmed.starts_with(p.text)) {
      op = p.op;
      rest = trimmed.substr(p.text.size());
      break;
    }
  }
  const auto factor = detail::parse_decimal(trim_white_space(rest));
  // Zero would wipe out the value when multiplying and divide by zero otherwise. check_register
  // tests this again for a Scale that was not made by this parser.
  if (!factor || *factor == 0.0 || !std::isfinite(*factor)) {
    return std::unexpected(fmt::format("bad scale \"{}\" (use \u00D70.1 or \u00F7100)", trimmed));
  }
  return Scale{op, *factor};
}

namespace {

struct SentinelRange {
  long double min;
  long double max;
};

// What the checks need to know of the other registers, gathered in the same pass as the
// per-register checks, so each register is read once.
struct MapIndex {
  // Where a register lies in its table: enough for the overlap and gap checks, which read the
  // register itself only for a finding's text.
  struct Place {
    std::uint16_t address;
    std::uint16_t width;     // in addresses: 1 in a bit table, else the words the type takes
    std::uint32_t position;  // in the map
  };
  std::vector<bool> mapped_words;  // by table and address: a register starts there
  // By RegisterKind: the table's registers sorted by address, equal addresses in map order
  // (the read planner's order).
  std::array<std::vector<Place>, 4> tables;
  std::vector<detail::NameHash> names;  // by register

  // Room for 4 * 65536 = 262,144 flags, one for each address of the four tables, so asking whether
  // a register starts at an address needs no search.
  explicit MapIndex(std::size_t registers) : mapped_words(std::size_t{4} << 16) { names.reserve(registers); }

  // Takes in the register at `position`.
  void add(const MapRegister& r, std::size_t position) {
    mapped_words[word_key(r.kind, r.address)] = true;
    const auto width = static_cast<std::uint16_t>(is_bit_table(r.kind) ? 1 : r.type.register_count());
    // Registers arrive in map order, so equal addresses already stand in that order, and the
    // stable ordering in finish keeps it.
    tables[static_cast<std::size_t>(r.kind) & 3].push_back({r.address, width, static_cast<std::uint32_t>(position)});
    names.emplace_back(hash(r.name), static_cast<std::uint32_t>(position), r.name);
  }

  std::hash<std::string_view> hash;

  // Once every register is in: sorts the tables. Maps are mostly written in address order, so
  // a table already in order is not sorted again.
  void finish() {
    const auto by_address = [](const Place& x, const Place& y) { return x.address < y.address; };
    for (auto& table : tables) {
      if (!std::is_sorted(table.begin(), table.end(), by_address))
        detail::order_by_address(table, [](const Place& p) { return p.address; });
    }
  }

  // The table goes above the 16 address bits, so tables cannot collide: kind value 1 with address
  // 10 gives 65546. RegisterKind values must stay within 0 to 3, as mapped_words has room for four
  // tables.
  static std::size_t word_key(RegisterKind kind, std::uint16_t address) {
    return (static_cast<std::size_t>(kind) << 16) | address;
  }
};

// An invalid_when whose word no register before it starts: its finding holds its place in
// the list and is settled once every register is known.
struct PendingWord {
  // An index into the findings rather than a pointer, since the list may reallocate as it grows.
  std::size_t issue;
  // The register's position in the map.
  std::size_t position;
};

// The duplicate-name finding, the first of its register's: it is put in place once every
// name is known.
std::string duplicate_name_text(const std::string& name) { return fmt::format("duplicate name \"{}\"", name); }

// Appends this register's findings to `out`. At this point `index_of_map` holds the registers up
// to and including this one, so a word it lacks may still turn up; such a finding is noted in
// `pending`.
void check_register(const MapRegister& r, const MapIndex& index_of_map, std::size_t position, std::vector<MapIssue>& out,
                    std::vector<PendingWord>& pending) {
  const std::string& name = r.name;
  auto add = [&](std::string text, korv::Severity level, MapIssueKind kind = MapIssueKind::Other) {
    out.push_back(MapIssue{std::move(text), r.address, level, kind});
  };
  const DataTypeKind t = r.type.kind;

  if (name.empty()) add("register without a name", korv::Severity::error);
  if (!is_bit_table(r.kind)) {
    const std::uint32_t count = r.type.register_count();
    // The sum is the first address after the register, taken in 32 bits so it cannot wrap: an
    // int32 at 65534 ends at 65536 and fits, while one at 65535 ends at 65537 and does not.
    if (std::uint32_t{r.address} + count > 65536) {
      add(fmt::format("{} ({} words) runs past address 65535", name, count), korv::Severity::error);
    }
    if (t == DataTypeKind::Bool) add(fmt::format("{} is a register typed bool; use bits", name), korv::Severity::warning);
  } else if (t != DataTypeKind::Bool) {
    add(fmt::format("{} is a {} but typed {}", name, kind_keyword(r.kind), r.type.text()), korv::Severity::error);
  }
  if (r.writable && (r.kind == RegisterKind::Discrete || r.kind == RegisterKind::Input)) {
    add(fmt::format("{} is writable but {}s are read-only", name, kind_keyword(r.kind)), korv::Severity::error);
  }
  // Bool and ASCII values need no limits, and neither does an enum with labels; an enum without
  // labels does. One missing limit is enough for the warning.
  if (r.writable && t != DataTypeKind::Bool && t != DataTypeKind::Ascii &&
      !(t == DataTypeKind::Enum && !r.extras->enum_labels.empty()) && (!r.min || !r.max)) {
    add(fmt::format("{} is writable without min/max", name), korv::Severity::warning);
  }
  // Equal limits pass and allow a single value.
  if (r.min && r.max && *r.min > *r.max) {
    add(fmt::format("{}: min {} > max {}", name, korv::text::shortest_decimal(*r.min), korv::text::shortest_decimal(*r.max)),
        korv::Severity::error);
  }
  if (r.scale.factor == 0.0 || !std::isfinite(r.scale.factor)) {
    add(fmt::format("{}: scale {} is invalid", name, r.scale.text()), korv::Severity::error, MapIssueKind::Scale);
  }
  if (!r.extras->sentinel.empty()) {
    if (t == DataTypeKind::Bool || t == DataTypeKind::F32 || t == DataTypeKind::F64 || t == DataTypeKind::Ascii) {
      add(fmt::format("{}: sentinel has no meaning for {}", name, r.type.text()), korv::Severity::warning);
    } else {
      // Starts as the range of an unsigned word, which the default case keeps for uint16, bits,
      // time_of_day and bcd16.
      std::int64_t lo = 0;
      std::int64_t hi = 65535;
      switch (t) {
        case DataTypeKind::I16:
        // The lower bound alone moves, giving -32768 to 65535, so both -1 and 65535 pass for the
        // word 0xFFFF.
        case DataTypeKind::Enum: lo = -32768; break;
        case DataTypeKind::I32:
          lo = -2147483648LL;
          hi = 2147483647LL;
          break;
        case DataTypeKind::U32: hi = 4294967295LL; break;
        case DataTypeKind::I64:
          lo = INT64_MIN;
          hi = INT64_MAX;
          break;
        // Sentinels are compared as int64, so the upper half of the uint64 range cannot be
        // expressed here.
        case DataTypeKind::U64: hi = INT64_MAX; break;
        default: break;
      }
      for (std::int64_t v : r.extras->sentinel) {
        if (v < lo || v > hi) {
          add(fmt::format("{}: sentinel {} outside {} range", name, v, r.type.text()), korv::Severity::error);
        }
      }
    }
  }
  if (r.extras->bits.size() > 16) add(fmt::format("{}: more than 16 bit names", name), korv::Severity::error);
  if (r.extras->invalid_when) {
    if (r.extras->invalid_when->bit > 15) {
      add(fmt::format("{}: invalid_when bit {} > 15", name, r.extras->invalid_when->bit), korv::Severity::error);
    }
    // Asks whether a register starts at that address in this register's own table; the second word
    // of a 32-bit register does not count.
    if (!index_of_map.mapped_words[MapIndex::word_key(r.kind, r.extras->invalid_when->address)]) {
      // out.size() is read before add appends the finding, so it is that finding's index. The text
      // stays empty until check_device_map fills it in or drops the finding.
      pending.push_back({out.size(), position});
      add(std::string(), korv::Severity::warning);
    }
  }
  if (r.extras->group && !r.writable) add(fmt::format("{} is in a write group but not writable", name), korv::Severity::warning);
}

}  // namespace

// `reads` may be null; the gap findings then judge by max_bridged_hole instead of the actual
// reads. Findings about the map as a whole carry no address.
std::vector<MapIssue> check_device_map(const DeviceMap& map, const std::vector<ReadRange>* reads) {
  std::vector<MapIssue> out;
  if (map.schema != MAP_SCHEMA) {
    out.push_back({fmt::format("schema {} is not supported (expected {})", map.schema, MAP_SCHEMA), std::nullopt,
                   korv::Severity::error});
  }
  if (map.address_base > 1) {
    out.push_back({fmt::format("address_base {} must be 0 or 1", map.address_base), std::nullopt, korv::Severity::error});
  }
  // 125 registers are the most a single Modbus read can return.
  if (map.max_per_read < 1 || map.max_per_read > 125) {
    out.push_back({fmt::format("max_per_read {} outside 1..=125", map.max_per_read), std::nullopt, korv::Severity::error});
  }
  const auto& regs = map.registers;
  MapIndex index(regs.size());
  std::vector<PendingWord> pending;
  std::vector<std::uint32_t> first_issue(regs.size());  // by register: where its findings start
  for (std::size_t i = 0; i < regs.size(); ++i) {
    const MapRegister& r = regs[i];
    // Has to come before the check, so that a register whose invalid_when names its own address
    // finds it mapped.
    index.add(r, i);
    // Taken before the check, so it marks the spot ahead of this register's findings even when
    // there turn out to be none.
    first_issue[i] = static_cast<std::uint32_t>(out.size());
    check_register(r, index, i, out, pending);
  }
  index.finish();
  // The positions must come in ascending order, because the loop that inserts these findings walks
  // `out` forward once.
  std::vector<std::uint32_t> repeated =
      detail::repeated_names(index.names, [&regs](std::uint32_t p) -> std::string_view { return regs[p].name; });
  // An unnamed register is reported as such, not as a duplicate.
  std::erase_if(repeated, [&regs](std::uint32_t p) { return regs[p].name.empty(); });
  if (!pending.empty() || !repeated.empty()) {
    // A word a later register starts is mapped after all: that finding goes. Each duplicate
    // name goes in first among its register's findings.
    std::vector<bool> gone(out.size(), false);
    // mapped_words is complete by now, so this second look is final. Findings to drop are just
    // marked: erasing them here would shift the indexes held in `pending` and `first_issue`.
    for (const PendingWord& p : pending) {
      const MapRegister& r = regs[p.position];
      if (index.mapped_words[MapIndex::word_key(r.kind, r.extras->invalid_when->address)])
        gone[p.issue] = true;
      else
        out[p.issue].text = fmt::format("{}: invalid_when refers to unmapped register {}", r.name, r.extras->invalid_when->address);
    }
    std::vector<MapIssue> settled;
    settled.reserve(out.size() + repeated.size());
    std::size_t from = 0;
    const auto keep_until = [&](std::size_t end) {
      for (; from < end; ++from)
        if (!gone[from]) settled.push_back(std::move(out[from]));
    };
    // With three findings, first_issue {0, 2, 2} and register 1 repeated, findings 0 and 1 are
    // moved, the duplicate goes in, and the last keep_until moves finding 2 behind it.
    for (const std::uint32_t p : repeated) {
      keep_until(first_issue[p]);
      settled.push_back(
          MapIssue{duplicate_name_text(regs[p].name), regs[p].address, korv::Severity::error, MapIssueKind::DuplicateName});
    }
    keep_until(out.size());
    out = std::move(settled);
  }

  for (RegisterKind table : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input, RegisterKind::Holding}) {
    const auto& places = index.tables[static_cast<std::size_t>(table) & 3];
    // Written as i + 1 < size, since size() - 1 would wrap for an empty table.
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
      const MapIndex::Place& earlier = places[i];
      const MapIndex::Place& later = places[i + 1];
      // One past the earlier register: address 100 with width 2 ends at 102. A neighbour at 101
      // overlaps, one at 102 adjoins and gives no finding, and one at 105 leaves a gap of 3. Equal
      // addresses overlap too, as the width is at least 1.
      const std::uint32_t end = std::uint32_t{earlier.address} + earlier.width;
      if (later.address < end) {
        out.push_back({fmt::format("{} overlaps {} ({}..{})", map.registers[later.position].name,
                                   map.registers[earlier.position].name, earlier.address, end - 1),
                       later.address, korv::Severity::error, MapIssueKind::Overlap});
      } else if (later.address > end) {
        const std::uint32_t gap = later.address - end;
        // A read goes through the gap when it starts no later than the earlier register and
        // includes the later one's first address: start 100 with count 6 ends at 106, past 105.
        // Without a read plan the size of the gap decides.
        const bool through = reads ? std::any_of(reads->begin(), reads->end(), [&](const ReadRange& r) {
          return r.table == table && r.start <= earlier.address && std::uint32_t{r.start} + r.count > later.address;
        }) : gap <= max_bridged_hole;
        // Reported at the first unmapped address. It lies below later.address, so the cast to 16
        // bits loses nothing.
        out.push_back({fmt::format("gap of {} {}s before {} ({})", gap, kind_keyword(table), map.registers[later.position].name,
                                   through ? "read through" : "reads split there"),
                       static_cast<std::uint16_t>(end), korv::Severity::info, MapIssueKind::Gap});
      }
    }
  }
  // Gravest first, in their order within a level: counted by level and placed in one pass,
  // where a merge sort of a plant-sized map's findings would move each one many times.
  const auto gravest_first = [](const MapIssue& a, const MapIssue& b) { return korv::graver(a.level, b.level); };
  // An empty list, or one already in order, is returned without a second vector.
  if (std::is_sorted(out.begin(), out.end(), gravest_first)) return out;
  const auto level_of = [](const MapIssue& issue) { return static_cast<std::size_t>(issue.level); };
  // The level's numeric value is the index, so it has to stay below 256.
  std::array<std::size_t, 256> next{};  // by level: where its next finding goes
  for (const MapIssue& issue : out) ++next[level_of(issue)];
  std::size_t place = 0;
  // Runs from the highest level down and turns counts into starting places: with 1 finding at
  // level 2, 3 at level 1 and 2 at level 0, the starts are 0, 1 and 4. Graver levels must
  // therefore have higher values, in agreement with korv::graver.
  for (std::size_t level = next.size(); level-- > 0;) place += std::exchange(next[level], place);
  std::vector<MapIssue> ordered(out.size());
  // Going through `out` in order and advancing the level's place after each move keeps findings of
  // equal level in their order.
  for (MapIssue& issue : out) ordered[next[level_of(issue)]++] = std::move(issue);
  return ordered;
}

}  // namespace mb
