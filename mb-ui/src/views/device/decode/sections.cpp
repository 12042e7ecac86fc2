// The decoding sections' texts: the byte-order table, the decode line and the word table.
#include "views/device/decode/decode.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/lower_case.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "mb/value.hpp"
#include "views/device/registers/rows.hpp"
#include "views/device/write/value_preview.hpp"
#include "vantry/chart.hpp"

namespace mb::ui {

namespace {

constexpr WordOrder orders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};

bool is_float(DataTypeKind k) { return k == DataTypeKind::F32 || k == DataTypeKind::F64; }

std::optional<double> number_of(const DecodedValue& d) {
  switch (d.kind) {
    case DecodedValue::Kind::Signed: return static_cast<double>(d.i);
    case DecodedValue::Kind::Unsigned: return static_cast<double>(d.u);
    case DecodedValue::Kind::Float: return d.f;
    case DecodedValue::Kind::Bits: return static_cast<double>(d.bits);
    case DecodedValue::Kind::Text: return std::nullopt;
  }
  return std::nullopt;
}

std::string_view order_description(WordOrder o) {
  switch (o) {
    case WordOrder::ABCD: return "big endian, high word first";
    case WordOrder::CDAB: return "word swap, low word first";
    case WordOrder::BADC: return "byte swap inside each word";
    case WordOrder::DCBA: return "little endian, fully reversed";
  }
  return "";
}

// The bytes in the sequence the order reads as most significant first.
std::string order_bytes(const std::vector<std::uint16_t>& words, std::size_t n, WordOrder o) {
  const bool reverse = o == WordOrder::CDAB || o == WordOrder::DCBA;
  const bool low_first = o == WordOrder::BADC || o == WordOrder::DCBA;
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = reverse ? n - 1 - k : k;
    const std::uint16_t w = i < words.size() ? words[i] : 0;
    const std::uint8_t hi = static_cast<std::uint8_t>(w >> 8), lo = static_cast<std::uint8_t>(w & 0xFF);
    if (!out.empty()) out += ' ';
    out += low_first ? fmt::format("{:02X} {:02X}", lo, hi) : fmt::format("{:02X} {:02X}", hi, lo);
  }
  return out;
}

double effective_factor(const MapRegister& reg) { return reg.scale.multiplier(); }

}  // namespace

DecodeSection decode_section_of(const MapRegister& reg) {
  switch (reg.type.kind) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return DecodeSection::ByteOrder;
    case DataTypeKind::Bits: return DecodeSection::None;
    case DataTypeKind::Ascii: return reg.type.register_count() >= 2 ? DecodeSection::None : DecodeSection::Decode;
    default: return DecodeSection::Decode;
  }
}

std::string number_rule_text(double x, unsigned decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  const double a = std::fabs(x);
  if (a > 10'000'000 || (x != 0 && a < 0.0001)) {
    int exp = static_cast<int>(std::floor(std::log10(a)));
    double mantissa = x / std::pow(10.0, exp);
    // Rounding to two decimals can carry into the next power of ten.
    if (std::fabs(std::round(mantissa * 100) / 100) >= 10) {
      mantissa /= 10;
      ++exp;
    }
    return fmt::format("{:.2f}e{}", mantissa, exp);
  }
  return vantry::chart_value_string(x, decimals);
}

unsigned scale_decimals_of(const MapRegister& reg) { return static_cast<unsigned>(scale_decimals(effective_factor(reg))); }

ByteOrderTable byte_order_table(const MapRegister& reg, const std::vector<std::uint16_t>& words) {
  ByteOrderTable t;
  const std::size_t n = reg.type.register_count();
  t.note = "on the wire: " + order_bytes(words, n, WordOrder::ABCD);
  const bool floats = is_float(reg.type.kind);
  const DataType reinterpret = floats ? DataType::of(n == 2 ? DataTypeKind::U32 : DataTypeKind::U64)
                                      : DataType::of(n == 2 ? DataTypeKind::F32 : DataTypeKind::F64);
  t.titles = {"order", floats ? std::string("bytes") : reg.type.text(), "value", "as " + reinterpret.text()};
  const double f = effective_factor(reg);
  for (std::size_t i = 0; i < 4; ++i) {
    const WordOrder o = orders[i];
    ByteOrderRow& row = t.rows[i];
    row.order = o;
    row.name = std::string(word_order_text(o));
    row.is_map = o == reg.order;
    const DecodedValue d = decode_register_value(words, reg.type, o);
    row.second = floats ? order_bytes(words, n, o) : d.to_text();
    const bool whole = d.kind == DecodedValue::Kind::Signed || d.kind == DecodedValue::Kind::Unsigned;
    if (whole && f == 1.0 && reg.offset == 0) {
      // A 64-bit integer is exact only in its own digits.
      row.value = grouped_integer_text(d.to_text());
    } else if (const auto x = number_of(d)) {
      row.value = floats && f == 1.0 ? number_rule_text(*x + reg.offset, 2)
                                     : vantry::chart_value_string(*x * f + reg.offset, scale_decimals_of(reg));
    } else {
      row.value = vantry::chart_value_string(NAN, 0);
    }
    if (!reg.unit.empty()) row.value += " " + reg.unit;
    const DecodedValue r = decode_register_value(words, reinterpret, o);
    row.reinterpreted = r.kind == DecodedValue::Kind::Float ? number_rule_text(r.f, 2) : r.to_text();
  }
  const std::string title = korv::text::lower_case(reg.label.empty() ? reg.name.view() : reg.label.view());
  t.map_says = {"Map says ", std::string(word_order_text(reg.order)),
                fmt::format(", {}. Only one row reads a plausible {}.", order_description(reg.order), title)};
  return t;
}

std::vector<DecodePiece> decode_line(const MapRegister& reg, const std::vector<std::uint16_t>& words) {
  std::vector<DecodePiece> p;
  const std::uint16_t w = words.empty() ? 0 : words[0];
  const RegisterText text = register_value_text(reg, words);
  p.push_back({fmt::format("0x{:04X}", w), 26});
  p.push_back({"→", 14});
  p.push_back({reg.type.kind == DataTypeKind::I16 ? "int16" : "uint16", 12});
  p.push_back({text.decoded.to_text(), 24});
  const TypedValue& v = text.value;
  if (v.kind == TypedValue::Kind::Enum) {
    p.push_back({"=", 14});
    const auto it = reg.extras->enum_labels.find(v.i);
    p.push_back({it != reg.extras->enum_labels.end() ? it->second : std::string("?"), 25});
  } else if (v.kind == TypedValue::Kind::TimeOfDay) {
    p.push_back({"=", 14});
    p.push_back({text.text, 24});
  } else if (effective_factor(reg) != 1.0 || reg.offset != 0) {
    p.push_back({"→", 14});
    std::string scale = reg.scale.text();
    if (reg.offset != 0) scale += " + " + korv::text::shortest_decimal(reg.offset);
    p.push_back({std::move(scale), 12});
    p.push_back({"=", 14});
    std::string value;
    switch (v.kind) {
      case TypedValue::Kind::Bool: value = v.flag ? "1" : "0"; break;
      case TypedValue::Kind::Integer: value = grouped_integer_text(fmt::format("{}", v.i)); break;
      case TypedValue::Kind::Number: value = vantry::chart_value_string(v.scaled, scale_decimals_of(reg)); break;
      case TypedValue::Kind::Bits: value = vantry::chart_value_string(v.word, scale_decimals_of(reg)); break;
      default: break;
    }
    p.push_back({std::move(value), 24});
    if (!reg.unit.empty()) p.push_back({reg.unit, 12});
  }
  return p;
}

std::array<std::pair<std::string, std::string>, 3> word_table_rows(std::uint16_t word) {
  const auto swapped = static_cast<std::uint16_t>((word << 8) | (word >> 8));
  return {std::pair<std::string, std::string>{"int16", fmt::format("{}", static_cast<std::int16_t>(word))},
          {"uint16", fmt::format("{}", word)},
          {"byte-swapped (BA)", fmt::format("0x{:04X} = {}", swapped, swapped)}};
}

std::string bits_note(const std::vector<std::uint16_t>& words) {
  if (words.empty()) return "0x0000";
  // Every word of the register: a 64-bit value shows all four, not its first 32 bits.
  std::string out = fmt::format("0x{:04X}", words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) out += fmt::format(" {:04X}", words[i]);
  return out;
}

std::vector<NamedBit> named_bits(const MapRegister& reg, std::uint16_t word) {
  std::vector<NamedBit> out;
  if (reg.type.kind != DataTypeKind::Bits) return out;
  const std::size_t n = std::min<std::size_t>(reg.extras->bits.size(), 16);
  const std::size_t rows = (n + 1) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    NamedBit b;
    b.bit = static_cast<std::uint8_t>(i);
    b.name = reg.extras->bits[i];
    const bool on = ((word >> i) & 1U) != 0;
    b.state = on ? "on" : "off";
    if (on) {
      bool fault = false;
      for (const std::string_view w : {"fail", "alarm", "loss", "error", "open"}) fault = fault || b.name.find(w) != std::string::npos;
      b.role = fault ? 21 : 19;
    }
    b.column = i / rows;
    b.row = i % rows;
    out.push_back(std::move(b));
  }
  return out;
}

bool bit_is_named(const MapRegister& reg, std::size_t bit) {
  return reg.type.kind == DataTypeKind::Bits && bit < reg.extras->bits.size() && bit < 16 && !reg.extras->bits[bit].empty();
}

}  // namespace mb::ui
