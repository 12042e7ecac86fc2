// The register rows: the table's read plan and its texts, each register's texts and status,
// rebuilt only when the engine revision, the notation, the table kind or the map changes.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "views/device/registers/rows.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "views/device/polled_reads.hpp"
#include "views/device/refused.hpp"
#include "explorer/labels.hpp"
#include "korv/text/durations.hpp"
#include "mb/value_export.hpp"
#include "vantry/chart.hpp"

namespace mb::ui {

namespace {

using engine::DeviceEntry;
using engine::DeviceStatus;

bool wide_number(DataTypeKind k) {
  switch (k) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return true;
    default: return false;
  }
}

bool multi_register_text(DataType t) { return t.kind == DataTypeKind::Ascii && t.register_count() >= 2; }

std::string_view read_code(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "01";
    case RegisterKind::Discrete: return "02";
    case RegisterKind::Input: return "04";
    case RegisterKind::Holding: return "03";
  }
  return "03";
}

// The first sentinel the value or (for narrow types) the first raw word equals: the rule the
// engine's recordings read too.
std::optional<std::int64_t> sentinel_hit(const MapRegister& reg, const DecodedValue& v, std::uint16_t first_word) {
  return mb::sentinel_match(reg, v, first_word);
}

std::optional<std::string> value_note(const MapRegister& reg, std::span<const std::uint16_t> words,
                                      const std::unordered_map<std::uint16_t, std::uint16_t>& table_words) {
  const DecodedValue v = decode_register_value(words, reg.type, reg.order);
  if (auto s = sentinel_hit(reg, v, words[0])) return fmt::format("sentinel {}", *s);
  if (reg.extras->invalid_when && reg.extras->invalid_when->bit < 16) {
    auto it = table_words.find(reg.extras->invalid_when->address);
    if (it != table_words.end() && ((it->second >> reg.extras->invalid_when->bit) & 1U) != 0) {
      return fmt::format("status bit {} of register {} is set", reg.extras->invalid_when->bit, reg.extras->invalid_when->address);
    }
  }
  if (v.kind == DecodedValue::Kind::Float && !std::isfinite(v.f)) {
    return std::isnan(v.f) ? "NaN" : (v.f > 0 ? "inf" : "-inf");
  }
  if (reg.type.kind == DataTypeKind::Bcd16 && v.kind == DecodedValue::Kind::Text) return fmt::format("{} is not BCD", v.text);
  return std::nullopt;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void push_bit_pattern(std::string& out, std::uint16_t word, std::size_t labels) {
  const int bits = word < 256 && labels <= 8 ? 8 : 16;
  for (int b = bits - 1; b >= 0; --b) {
    out.push_back(((word >> b) & 1U) ? '1' : '0');
    if (b % 4 == 0 && b > 0) out.push_back(' ');
  }
}

}  // namespace

bool value_flagged(const MapRegister& reg, std::span<const std::uint16_t> words) {
  std::array<std::uint16_t, 16> padded{};
  std::copy_n(words.begin(), std::min<std::size_t>(words.size(), 16), padded.begin());
  const std::size_t n = std::max<std::size_t>(reg.type.register_count(), 1);
  const std::span<const std::uint16_t> w(padded.data(), std::min<std::size_t>(n, 16));
  const DecodedValue v = decode_register_value(w, reg.type, reg.order);
  if (sentinel_hit(reg, v, w[0])) return true;
  if (v.kind == DecodedValue::Kind::Float && !std::isfinite(v.f)) return true;
  return reg.type.kind == DataTypeKind::Bcd16 && v.kind == DecodedValue::Kind::Text;
}

std::optional<std::string> exact_integer_text(const MapRegister& reg, const RegisterText& value) {
  if (value.value.kind == TypedValue::Kind::Integer) return fmt::format("{}", value.value.i);
  const bool plain = reg.offset == 0.0 && reg.scale.multiplier() == 1.0;
  if (plain && value.value.kind == TypedValue::Kind::Number && value.decoded.kind == DecodedValue::Kind::Unsigned) {
    return fmt::format("{}", value.decoded.u);
  }
  return std::nullopt;
}

std::string grouped_integer_text(std::string_view digits) {
  std::string out;
  if (digits.starts_with('-')) {
    out.push_back('-');
    digits.remove_prefix(1);
  }
  out += korv::group_digit_text(digits);
  return out;
}

std::string value_export_text(const MapRegister& reg, const RegisterText& value) {
  return mb::export_value_text(reg, value);
}

std::uint8_t push_value_text(const MapRegister& reg, const RegisterText& value, std::string& out, std::string& suffix) {
  const TypedValue& v = value.value;
  if (v.kind == TypedValue::Kind::Integer || v.kind == TypedValue::Kind::Number) {
    if (auto exact = exact_integer_text(reg, value)) {
      out += grouped_integer_text(*exact);
      return value_kind_number;
    }
  }
  switch (v.kind) {
    case TypedValue::Kind::Bool: out += v.flag ? "ON" : "OFF"; return value_kind_label;
    case TypedValue::Kind::Integer: break;
    case TypedValue::Kind::Number: vantry::chart_value_text(out, v.scaled, value_decimals(reg)); return value_kind_number;
    case TypedValue::Kind::Bits: push_bit_pattern(out, v.word, reg.extras->bits.size()); return value_kind_bits;
    case TypedValue::Kind::Enum: {
      auto it = reg.extras->enum_labels.find(v.i);
      out += it != reg.extras->enum_labels.end() ? it->second : std::string("unknown");
      fmt::format_to(std::back_inserter(suffix), " {}", v.i);
      return value_kind_label;
    }
    case TypedValue::Kind::TimeOfDay: out += value.text; return value_kind_number;
    case TypedValue::Kind::Text: out += value.text; return value_kind_text;
  }
  return value_kind_none;
}

std::string exact_number_text(const MapRegister& reg, const RegisterText& value) {
  const double x = value.value.scaled;
  const int shown = static_cast<int>(value_decimals(reg));
  if (!std::isfinite(x)) return format_decimals(x, shown);
  // Whether the text, written, would give the words the value came from.
  const auto reads_back = [&](const std::string& text) {
    double typed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), typed);
    if (ec != std::errc{} || end != text.data() + text.size()) return false;
    const auto words = encode_register_value(reg, typed);
    if (!words) return false;
    const DecodedValue back = decode_register_value(*words, reg.type, reg.order);
    // A float by its bits: -0 is not 0 on the wire.
    if (back.kind == DecodedValue::Kind::Float && value.decoded.kind == DecodedValue::Kind::Float) {
      return std::bit_cast<std::uint64_t>(back.f) == std::bit_cast<std::uint64_t>(value.decoded.f);
    }
    return back == value.decoded;
  };
  // The shown decimals first, then one more at a time: the shortest text no longer than a
  // double's digits.
  for (int decimals = shown; decimals <= 17; ++decimals) {
    std::string text = format_decimals(x, decimals);
    if (reads_back(text)) return text;
  }
  // A negative zero: no decimals keep its sign.
  if (x == 0 && reads_back("-0")) return "-0";
  return korv::text::shortest_decimal(x);
}

std::string value_edit_text(const MapRegister& reg, const RegisterText& value) {
  if (auto exact = exact_integer_text(reg, value)) return std::move(*exact);
  const TypedValue& v = value.value;
  switch (v.kind) {
    case TypedValue::Kind::Bool: return v.flag ? "1" : "0";
    case TypedValue::Kind::Integer:
    case TypedValue::Kind::Enum: return fmt::format("{}", v.i);
    case TypedValue::Kind::Number: return exact_number_text(reg, value);
    case TypedValue::Kind::Bits:
    case TypedValue::Kind::TimeOfDay: return fmt::format("{}", v.word);
    case TypedValue::Kind::Text: return value.text;
  }
  return {};
}

std::string register_type_text(DataType type) {
  switch (type.kind) {
    case DataTypeKind::Enum: return "uint16 enum";
    case DataTypeKind::TimeOfDay: return "uint16 hh:mm";
    case DataTypeKind::Ascii: return fmt::format("ascii:{}", type.len);
    default: return type.text();
  }
}

void build_register_rows(RegisterRows& out, std::uint64_t revision, AddressNotation notation, RegisterKind kind,
                         const DeviceEntry& device, const DeviceMap& map) {
  if (out.built_notation == notation && out.built_revision == revision && out.built_kind == kind && out.built_map == &map) {
    return;
  }
  out.built_revision = revision;
  out.built_notation = notation;
  out.built_kind = kind;
  out.built_map = &map;

  // What the engine polls now: after a refusal the split runs, not the map's first plan.
  out.plan = polled_table_reads(&device, map, kind);
  out.ranges_text.clear();
  out.plan_text = fmt::format("{} {} · ", out.plan.size(), out.plan.size() == 1 ? "read" : "reads");
  for (std::size_t i = 0; i < out.plan.size(); ++i) {
    const ReadRange& b = out.plan[i];
    const std::uint32_t last = std::min<std::uint32_t>(65535U, b.start + std::max<std::uint32_t>(b.count, 1U) - 1U);
    if (i > 0) {
      out.ranges_text += ", ";
      out.plan_text += ", ";
    }
    out.ranges_text += format_register_address(b.start, b.table, notation);
    // A block of one register is its one address, not "50–50".
    if (last != b.start) {
      out.ranges_text += "\u2013";
      out.ranges_text += format_register_address(static_cast<std::uint16_t>(last), b.table, notation);
    }
    fmt::format_to(std::back_inserter(out.plan_text), "FC{} {}+{}", read_code(b.table), b.start, b.count);
  }

  out.newest_reading_us = 0;
  for (const auto& r : device.readings) {
    if (r) out.newest_reading_us = std::max(out.newest_reading_us, r->time_us);
  }

  const auto reading_of = [&](std::size_t i) -> const engine::Reading* {
    return i < device.readings.size() && device.readings[i] ? &*device.readings[i] : nullptr;
  };

  std::unordered_map<std::uint16_t, std::uint16_t> table_words;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < map.registers.size(); ++i) {
    const MapRegister& reg = map.registers[i];
    if (reg.kind != kind) continue;
    order.push_back(i);
    if (const auto* r = reading_of(i)) {
      for (std::size_t w = 0; w < std::min<std::size_t>(r->count, 16); ++w) {
        table_words[static_cast<std::uint16_t>(reg.address + w)] = r->words[w];
      }
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return map.registers[a].address < map.registers[b].address; });

  // A device that refuses some reads still answers the others: only its refused registers
  // say so, the rows read fine stay fresh.
  const bool device_down = device.status.kind == DeviceStatus::Kind::NoReply ||
                           device.status.kind == DeviceStatus::Kind::Disabled || !device.enabled;
  const std::uint64_t interval_us = std::uint64_t{std::max<std::uint32_t>(device.interval_ms, 100)} * 1000;
  const bool bit_table = is_bit_table(kind);

  out.rows.clear();
  out.rows.reserve(order.size());
  out.widest_address.clear();
  std::size_t widest = 0;
  for (const std::size_t index : order) {
    const MapRegister& reg = map.registers[index];
    RegisterRow row;
    row.register_index = index;
    push_register_address(row.address_text, reg, notation);
    const engine::RefusedRead* refused = device_down ? nullptr : refused_read_of(device, reg);
    const engine::Reading* reading = refused ? nullptr : reading_of(index);
    const std::span<const std::uint16_t> words =
        reading ? std::span<const std::uint16_t>(reading->words.data(), std::min<std::size_t>(reading->count, 16))
                : std::span<const std::uint16_t>{};
    if (refused) {
      row.refused = refused->exception;
      row.status = RegisterRowStatus{RegisterRowStatusKind::Note, refused_text(refused->exception)};
      // The value column holds the short form; the inspector and the banner name the exception.
      row.value_text = fmt::format("exception {:02X}", refused->exception);
      row.value_kind = value_kind_text;
    } else if (!reading || device_down || reading->time_us + 3 * interval_us < out.newest_reading_us) {
      row.status = RegisterRowStatus{RegisterRowStatusKind::Stale, {}};
    } else {
      row.status = RegisterRowStatus{RegisterRowStatusKind::Fresh, {}};
      if (!words.empty()) {
        if (auto note = value_note(reg, words, table_words)) row.status = RegisterRowStatus{RegisterRowStatusKind::Note, std::move(*note)};
      }
    }
    if (bit_table) {
      row.bit_on = !words.empty() && words[0] != 0;
      if (!refused) row.raw_hex = row.bit_on ? "FF00" : "0000";
    } else {
      row.type_text = register_type_text(reg.type);
      const auto t = reg.type.kind;
      const bool unscaled_type = t == DataTypeKind::Bool || t == DataTypeKind::Bits || t == DataTypeKind::Enum ||
                                 t == DataTypeKind::TimeOfDay || t == DataTypeKind::Ascii;
      if (reg.scale.multiplier() != 1.0 && !unscaled_type) row.scale_text = " " + reg.scale.text();
      if (wide_number(t) || multi_register_text(reg.type)) row.order_text = std::string(word_order_text(reg.order));
      if (!words.empty()) {
        for (std::size_t w = 0; w < words.size(); ++w) {
          if (w > 0) row.raw_hex.push_back(' ');
          fmt::format_to(std::back_inserter(row.raw_hex), "{:04X}", words[w]);
        }
        const RegisterText text = register_value_text(reg, words);
        if (t != DataTypeKind::F32 && t != DataTypeKind::F64) {
          row.unscaled_text =
              text.decoded.kind == DecodedValue::Kind::Bits ? fmt::format("{}", words[0]) : text.decoded.to_text();
        }
        row.value_kind = push_value_text(reg, text, row.value_text, row.value_suffix);
        // A sentinel is the device's way of saying it has no reading: an export leaves it empty.
        if (!sentinel_hit(reg, text.decoded, words[0])) row.value_export = value_export_text(reg, text);
      }
    }
    const std::size_t width = scalar_count(row.address_text);
    if (out.rows.empty() || width > widest) {
      widest = width;
      out.widest_address = row.address_text;
    }
    out.rows.push_back(std::move(row));
  }
}

std::string_view table_kind_word(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "coils";
    case RegisterKind::Discrete: return "discrete inputs";
    default: return "registers";
  }
}

std::string reply_time_text(const DeviceEntry& device) {
  if (device.status.kind == DeviceStatus::Kind::NoReply) return "no reply";
  return fmt::format("{} ms", (std::uint64_t{device.last_latency_us} + 999) / 1000);
}

std::string last_reading_text(std::uint64_t newest_reading_us, std::uint64_t now_us, std::int64_t local_now_secs) {
  if (newest_reading_us == 0) return {};
  const std::int64_t age = now_us > newest_reading_us ? static_cast<std::int64_t>((now_us - newest_reading_us) / 1000000) : 0;
  std::int64_t t = (local_now_secs - age) % 86400;
  if (t < 0) t += 86400;
  return fmt::format("{:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

}  // namespace mb::ui
