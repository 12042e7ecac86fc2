// The decoder's model: classifying pasted bytes, and the map path's notes and rows.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/crc16.hpp"
#include "korv/text/unicode.hpp"
#include "mb/frame.hpp"
#include "views/decoder/decoder_view.hpp"
#include "explorer/labels.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

// "1 register", "2 registers".
std::string registers_text(std::size_t n) { return n == 1 ? std::string("1 register") : fmt::format("{} registers", n); }

bool crc_ok(std::span<const std::uint8_t> b) { return rtu_crc_matches(b); }

// The one text of a wrong CRC: the CRC the bytes make, then the one they carry.
std::string crc_mismatch_text(const RtuCrc& crc) {
  return fmt::format("CRC mismatch: expected 0x{:04X}, got 0x{:04X}", crc.computed, crc.received);
}

std::uint16_t word(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

std::string count_text(std::size_t n) { return fmt::format("{} register{}", n, n == 1 ? "" : "s"); }

std::string hex_words(std::span<const std::uint16_t> words) {
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ' ';
    fmt::format_to(std::back_inserter(out), "{:04X}", w);
  }
  return out;
}

std::string type_text(const MapRegister& r) {
  const auto k = r.type.kind;
  if (k == DataTypeKind::TimeOfDay) return "tod";
  if (r.type.register_count() > 1 && k != DataTypeKind::Ascii) {
    return fmt::format("{} {}", r.type.text(), word_order_text(r.order));
  }
  return r.type.text();
}

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](std::uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) mix(static_cast<std::uint8_t>(n >> (8 * i)));
  for (const auto b : bytes) mix(b);
  return h;
}

// The invalid reason of a placed register, when one check hits.
std::optional<std::string> invalid_reason(const MapRegister& r, std::span<const std::uint16_t> words,
                                          std::span<const std::uint16_t> pasted, std::uint16_t first) {
  const DecodedValue v = decode_register_value(words, r.type, r.order);
  for (const std::int64_t s : r.extras->sentinel) {
    bool hit = false;
    if (v.kind == DecodedValue::Kind::Unsigned) hit = static_cast<std::uint64_t>(s) == v.u;
    if (v.kind == DecodedValue::Kind::Signed) hit = s == v.i;
    if (v.kind == DecodedValue::Kind::Bits) hit = s == v.bits;
    if (r.type.register_count() == 1 && !words.empty() && s == words[0]) hit = true;
    if (hit) return fmt::format("sentinel {}", s);
  }
  if (r.extras->invalid_when && r.extras->invalid_when->bit < 16 && r.extras->invalid_when->address >= first) {
    const std::size_t at = r.extras->invalid_when->address - first;
    if (at < pasted.size() && ((pasted[at] >> r.extras->invalid_when->bit) & 1u)) {
      return fmt::format("status bit {} of register {} is set", r.extras->invalid_when->bit, r.extras->invalid_when->address);
    }
  }
  if (v.kind == DecodedValue::Kind::Float && !std::isfinite(v.f)) return v.to_text();
  if (r.type.kind == DataTypeKind::Bcd16 && v.kind == DecodedValue::Kind::Text) return fmt::format("{} is not BCD", v.text);
  return std::nullopt;
}

}  // namespace

bool rtu_request_shape(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  if (n < 4) return false;
  if (b[1] >= 1 && b[1] <= 6 && n == 8) return true;
  return (b[1] == 15 || b[1] == 16) && n >= 9 && n == std::size_t{b[6]} + 9;
}

std::optional<std::string> rtu_crc_fault(std::span<const std::uint8_t> b) {
  const auto crc = rtu_crc_of(b);
  if (!crc || crc->ok()) return std::nullopt;
  return crc_mismatch_text(*crc);
}

FrameClass classify_frame(std::span<const std::uint8_t> b, bool tcp) {
  const std::size_t n = b.size();
  if (!tcp) {
    // A request reads as one whatever its CRC says; the summary then names the wrong CRC.
    if (rtu_request_shape(b)) return FrameClass::Request;
    if (!crc_ok(b)) return FrameClass::None;
    if ((b[1] & 0x80) && n == 5) return FrameClass::Exception;
    return FrameClass::None;
  }
  if (n < 8 || b[2] != 0 || b[3] != 0 || word(b, 4) != n - 6) return FrameClass::None;
  if ((b[7] & 0x80) && n == 9) return FrameClass::Exception;
  if (b[7] >= 1 && b[7] <= 6 && n == 12) return FrameClass::Request;
  if ((b[7] == 15 || b[7] == 16) && n >= 13 && n == std::size_t{b[12]} + 13) return FrameClass::Request;
  return FrameClass::None;
}

std::string framed_summary(std::span<const std::uint8_t> b, bool tcp, FrameClass kind) {
  if (kind == FrameClass::Request) {
    if (!tcp) {
      return fmt::format("RTU request frame \u00B7 unit {} \u00B7 FC{:02} {} \u00B7 {}", b[0], b[1], function_name(b[1]),
                         rtu_crc_fault(b).value_or("CRC ok"));
    }
    return fmt::format("Modbus TCP request \u00B7 tid {} \u00B7 unit {} \u00B7 FC{:02} {}", word(b, 0), b[6], b[7],
                       function_name(b[7]));
  }
  if (!tcp) {
    return fmt::format("RTU exception frame \u00B7 unit {} \u00B7 FC{:02} \u2192 {:02} {} \u00B7 CRC ok", b[0], b[1] & 0x7F, b[2],
                       exception_name(b[2]));
  }
  return fmt::format("Modbus TCP exception \u00B7 tid {} \u00B7 unit {} \u00B7 FC{:02} \u2192 {:02} {}", word(b, 0), b[6],
                     b[7] & 0x7F, b[8], exception_name(b[8]));
}

void decode_against_map(DecoderState& state, std::span<const std::uint8_t> b, const DeviceMap& map, AddressNotation notation) {
  const std::uint64_t hash = hash_bytes(b);
  const auto n8 = static_cast<std::uint8_t>(notation);
  if (state.cache_notation != 255 && state.cache_hash == hash && state.cache_map == &map &&
      state.cache_first == state.first_register && state.cache_notation == n8) {
    return;
  }
  state.cache_hash = hash;
  state.cache_map = &map;
  state.cache_first = state.first_register;
  state.cache_notation = n8;
  state.notes.clear();
  state.rows.clear();
  state.widest_address.clear();
  state.header_severity.reset();

  const std::size_t n = b.size();
  std::vector<std::uint16_t> registers;
  bool with_registers = true;
  // The table a read reply's words come from; none for a blob.
  std::optional<RegisterKind> table;
  const auto table_of = [](std::uint8_t function) { return function == 4 ? RegisterKind::Input : RegisterKind::Holding; };
  if (n > 6 && (b[1] == 3 || b[1] == 4) && b[2] == n - 5 && b[2] % 2 == 0) {
    table = table_of(b[1]);
    for (std::size_t i = 0; i < b[2] / 2u; ++i) registers.push_back(word(b, 3 + 2 * i));
    const auto fault = rtu_crc_fault(b);
    const bool ok = !fault;
    state.header_text = fmt::format("RTU response frame \u00B7 unit {} \u00B7 FC{:02} \u00B7 {} \u00B7 {}", b[0], b[1],
                                    count_text(registers.size()), fault.value_or("CRC ok"));
    if (!ok) {
      state.header_severity = korv::Severity::error;
      state.notes.push_back({korv::Severity::error, "CRC does not match: a byte changed on the line. Values below are what arrived, not what the device sent."});
    }
  } else if (n == 5 && (b[1] & 0x80)) {
    const bool ok = korv::crc16_modbus(b.first(3)) == static_cast<std::uint16_t>(b[3] | (b[4] << 8));
    state.header_text = fmt::format("RTU exception frame \u00B7 unit {} \u00B7 FC{:02} \u2192 {:02} {} \u00B7 CRC {}", b[0],
                                    b[1] & 0x7F, b[2], exception_name(b[2]), ok ? "ok" : "mismatch");
    state.header_severity = korv::Severity::warning;
    with_registers = false;
  } else if (n > 8 && b[2] == 0 && b[3] == 0 && word(b, 4) == n - 6 && (b[7] == 3 || b[7] == 4) && n == std::size_t{b[8]} + 9) {
    table = table_of(b[7]);
    registers = registers_from_bytes(b.subspan(9, b[8] - b[8] % 2));
    state.header_text = fmt::format("Modbus TCP response \u00B7 tid {} \u00B7 unit {} \u00B7 FC{:02} \u00B7 {}", be_word(b), b[6],
                                    b[7], count_text(registers.size()));
  } else {
    registers = registers_from_bytes(b);
    const bool odd = n % 2 == 1;
    state.header_text = fmt::format("positional blob \u00B7 {} hex chars = {}", 4 * registers.size() + (odd ? 2 : 0),
                                    count_text(registers.size()));
    if (odd) state.notes.push_back({korv::Severity::warning, "Odd byte count: the last byte has no partner and is ignored."});
  }
  if (!with_registers) return;
  // The first register's field follows the table it names, unless it holds what the user typed.
  const RegisterKind first_table = table.value_or(RegisterKind::Holding);
  if (first_table != state.first_table) {
    state.first_table = first_table;
    if (!state.first_register_invalid) state.first_register_text = format_register_address(state.first_register, first_table, notation);
  }

  std::vector<const MapRegister*> taken;
  for (const auto& r : map.registers) {
    if (table ? r.kind == *table : (r.kind == RegisterKind::Input || r.kind == RegisterKind::Holding)) taken.push_back(&r);
  }
  if (taken.empty()) {
    const bool words = std::any_of(map.registers.begin(), map.registers.end(), [](const MapRegister& r) {
      return r.kind == RegisterKind::Input || r.kind == RegisterKind::Holding;
    });
    if (table && words) {
      state.notes.push_back({korv::Severity::warning, fmt::format("{} has no {}; pick another map.", state.map_name,
                                                                  *table == RegisterKind::Input ? "input registers" : "holding registers")});
    } else {
      state.notes.push_back({korv::Severity::warning, fmt::format("{} has no registers (coils only); pick another map.", state.map_name)});
    }
    return;
  }
  const std::uint32_t first = state.first_register;
  const std::size_t p = registers.size();
  std::uint32_t end = first;
  bool any_after = false;
  for (const auto* r : taken) {
    if (r->address >= first) {
      end = std::max(end, std::uint32_t{r->address} + r->type.register_count());
      any_after = true;
    }
  }
  const std::size_t e = any_after ? end - first : 0;
  const std::string first_text = format_register_address(state.first_register, first_table, notation);
  if (p < e) {
    state.notes.push_back({korv::Severity::warning, fmt::format("Length mismatch: {} pasted, the map expects {} from {}. The last {} {} "
                                          "missing; check the block length the gateway publishes.",
                                          registers_text(p), e, first_text, e - p, e - p == 1 ? "is" : "are")});
  } else if (p > e) {
    state.notes.push_back({korv::Severity::warning, fmt::format("Length mismatch: {} pasted, the map covers {} from {}. {} not in the map.",
                                          registers_text(p), e, first_text,
                                          p - e == 1 ? std::string("1 trailing register is")
                                                     : fmt::format("{} trailing registers are", p - e))});
  }
  for (const auto* r : taken) {
    DecodedRow row;
    push_register_address(row.address, *r, notation);
    row.name = r->name;
    row.type_text = type_text(*r);
    const std::size_t width = r->type.register_count();
    if (r->address < first) {
      row.status = {RowStatus::Kind::NotApplicable, "before first"};
    } else if (r->address - first + width > p) {
      row.status = {RowStatus::Kind::NotApplicable, "not in blob"};
    } else {
      const std::span<const std::uint16_t> words(registers.data() + (r->address - first), width);
      row.hex = hex_words(words);
      row.value = register_value_text(*r, words).text;
      row.unit = shown_unit(*r);
      if (auto reason = invalid_reason(*r, words, registers, state.first_register)) {
        row.status = {RowStatus::Kind::Invalid, std::move(*reason)};
      }
    }
    if (korv::text::count_chars(row.address) > korv::text::count_chars(state.widest_address)) state.widest_address = row.address;
    state.rows.push_back(std::move(row));
  }
}

void edit_first_register(DecoderState& state, AddressNotation notation) {
  const std::string_view trimmed = korv::text::trim_white_space(state.first_register_text);
  if (auto parsed = parse_register_address(state.first_register_text, state.first_table, notation)) {
    state.first_register = *parsed;
    state.first_register_invalid = false;
  } else if (!trimmed.empty()) {
    state.first_register_invalid = true;
  }
  if (trimmed.empty()) {
    state.first_register = 0;
    state.first_register_invalid = false;
  }
}

}  // namespace mb::ui
