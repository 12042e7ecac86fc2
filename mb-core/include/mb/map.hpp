#pragma once
// The device map model: registers, their tables, data types, word orders and scales, the
// lenient parsers of their typed forms, and the map check.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/boxed.hpp"
#include "korv/optional_double.hpp"
#include "korv/severity.hpp"
#include "korv/text/short_text.hpp"
#include "korv/text/tiny_text.hpp"

namespace mb {

inline constexpr std::uint32_t MAP_SCHEMA = 1;

enum class RegisterKind : std::uint8_t { Coil = 0, Discrete = 1, Input = 2, Holding = 3 };

// "coil", "discrete", "input", "holding".
std::string_view kind_keyword(RegisterKind kind);
bool is_bit_table(RegisterKind kind);

enum class DataTypeKind : std::uint8_t {
  Bool = 0,
  I16 = 1,
  U16 = 2,
  I32 = 3,
  U32 = 4,
  F32 = 5,
  I64 = 6,
  U64 = 7,
  F64 = 8,
  Bits = 9,
  Enum = 10,
  TimeOfDay = 11,
  Bcd16 = 12,
  Ascii = 13,
};

struct DataType {
  DataTypeKind kind = DataTypeKind::U16;
  std::uint8_t len = 0;  // characters, Ascii only

  static constexpr DataType of(DataTypeKind k) { return DataType{k, 0}; }
  static constexpr DataType ascii(std::uint8_t len) { return DataType{DataTypeKind::Ascii, len}; }

  // "int16", "ascii:8", ...
  std::string text() const;
  // Registers a value occupies in a register table: 1, 2 or 4, ceil(len / 2) for ascii, at least 1.
  std::uint16_t register_count() const;
  bool operator==(const DataType& other) const {
    return kind == other.kind && (kind != DataTypeKind::Ascii || len == other.len);
  }
};

enum class WordOrder : std::uint8_t { ABCD = 0, CDAB = 1, BADC = 2, DCBA = 3 };
std::string_view word_order_text(WordOrder order);

// Packed into 9 bytes, so that a register keeps the operation in the spare byte of its small
// fields and the factor in the word after them.
struct [[gnu::packed]] Scale {
  enum class Op : std::uint8_t { Mul, Div };
  Op op = Op::Mul;
  double factor = 1.0;

  static Scale mul(double f) { return Scale{Op::Mul, f}; }
  static Scale div(double f) { return Scale{Op::Div, f}; }
  // The effective multiplier: the factor, or 1 / factor for a divisor.
  double multiplier() const { return op == Op::Mul ? factor : 1.0 / factor; }
  // "mul" or "div".
  std::string_view keyword() const { return op == Op::Mul ? "mul" : "div"; }
  // "×0.1", "÷100", "×1".
  std::string text() const;
  bool operator==(const Scale&) const = default;
};

struct BitRef {
  std::uint16_t address = 0;
  std::uint8_t bit = 0;
  bool operator==(const BitRef&) const = default;
};

// The fields a register of a plant map almost never sets, kept apart so that a register that
// leaves them all at their defaults holds one empty pointer for them.
struct RegisterExtras {
  std::optional<std::pair<double, double>> accepts;
  std::vector<std::string> bits;
  std::map<std::int64_t, std::string> enum_labels;  // "enum" in the file
  std::vector<std::int64_t> sentinel;
  std::optional<BitRef> invalid_when;
  std::optional<std::string> group;
  std::optional<std::string> note;

  bool operator==(const RegisterExtras&) const = default;
};

// A plant map holds millions of these: the small fields and the scale come first so that they
// share two words, the texts keep short names inline (a unit or label of up to 7 bytes, a name of
// up to 15), and the rarely set fields wait in `extras`.
struct MapRegister {
  std::uint16_t address = 0;
  RegisterKind kind = RegisterKind::Holding;
  DataType type = DataType::of(DataTypeKind::U16);
  WordOrder order = WordOrder::ABCD;
  bool writable = false;
  Scale scale;
  korv::ShortText name;
  korv::TinyText label;
  double offset = 0.0;
  korv::TinyText unit;
  korv::OptionalDouble min;
  korv::OptionalDouble max;
  korv::OptionalDouble step;
  // Read as `reg.extras->note`, written as `reg.extras.edit().note = ...`.
  korv::Boxed<RegisterExtras> extras;

  bool operator==(const MapRegister&) const = default;
};
static_assert(sizeof(Scale) == 9);
static_assert(sizeof(MapRegister) <= 88, "a register of a plant map is kept in 88 bytes");

struct DeviceMap {
  std::uint32_t schema = 1;
  std::string title;
  std::string category;
  std::uint8_t address_base = 0;
  std::uint16_t max_per_read = 64;
  std::optional<std::string> note;
  std::vector<MapRegister> registers;

  bool operator==(const DeviceMap&) const = default;
};

// What a finding is about: for the checks that a summary reports as passed when none is found,
// and so that a long list can be shown a few of each kind at a time.
enum class MapIssueKind : std::uint8_t { Other = 0, Overlap, Scale, DuplicateName, Gap };

struct MapIssue {
  std::string text;
  std::optional<std::uint16_t> reg;  // the address the finding points at
  // info: a note about layout; warning: allowed, but suspect; error: the map is wrong.
  korv::Severity level = korv::Severity::info;
  MapIssueKind kind = MapIssueKind::Other;
  bool operator==(const MapIssue&) const = default;
};

// A data type text that did not parse; `text` is the trimmed input as typed.
struct UnknownDataType {
  std::string text;
  // unknown data type "<text>" (int16, uint16, ..., ascii:N)
  std::string message() const;
};

std::expected<DataType, UnknownDataType> parse_data_type(std::string_view text);
std::expected<RegisterKind, std::string> parse_register_kind(std::string_view text);
std::expected<WordOrder, std::string> parse_word_order(std::string_view text);
std::expected<Scale, std::string> parse_scale(std::string_view text);

// The unit a register's value is shown with: its unit, except for a time of day, whose text
// ("22:46") is a clock reading and whose unit describes the raw word (minutes).
std::string_view shown_unit(const MapRegister& reg);

struct ReadRange;
// Every finding of the map, errors first, then warnings, then infos. A gap between two
// registers is read through when one read covers both: by the map's own plan, or by `reads`
// when given (the plan a device is polled with, which may split where a device refused).
std::vector<MapIssue> check_device_map(const DeviceMap& map, const std::vector<ReadRange>* reads = nullptr);

}  // namespace mb
