// The address view's model: the request read from the typed fields, the poll decision, the
// read's summary and table texts, the write's register and the register added to a map.
#include "views/address/address_model.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "views/common/shared.hpp"
#include "store/store.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

// Holds the logic behind the address view, apart from any drawing. Typed fields become a checked
// request; the timing functions decide when it is sent again and when to repaint; the log entry
// that comes back is turned into a summary and table rows. The same request also describes the
// register to write or to add to a map, so its table, start and quantity limits are settled once,
// while parsing. Choices arrive as list indexes, and this table and the texts in
// address_function_text must keep the same order. Only add_address_to_map changes the store.
constexpr RegisterKind function_kinds[] = {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil,
                                           RegisterKind::Discrete};

bool bit_kind(RegisterKind k) { return k == RegisterKind::Coil || k == RegisterKind::Discrete; }

// "+" and decimal digits, at most `max`.
std::optional<std::uint32_t> plus_digits(std::string_view t, std::uint32_t max) {
  // One leading plus is allowed: "+12" gives 12, while "", "+", "-1" and "1 2" give nothing.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : t) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
    if (v > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// The Modbus function that reads each table, shown in the summary.
int function_code(RegisterKind k) {
  switch (k) {
    case RegisterKind::Coil: return 1;
    case RegisterKind::Discrete: return 2;
    case RegisterKind::Holding: return 3;
    case RegisterKind::Input: return 4;
  }
  return 3;
}

std::string exponent_text(const char* first, const char* last) {
  // "1.5e+10" → "1.5e10", "1e-05" → "1e-5".
  std::string s(first, last);
  const auto e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool negative = false;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    negative = exp[0] == '-';
    exp.erase(0, 1);
  }
  // std::to_chars writes at least two exponent digits, so leading zeros are dropped; an exponent
  // of only zeros keeps one.
  const auto nz = exp.find_first_not_of('0');
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mantissa + "e" + (negative ? "-" : "") + exp;
}

}  // namespace

// An index past the end picks the last entry instead of reading outside the table; the three
// lookups that follow do the same.
RegisterKind address_function_kind(std::size_t function) { return function_kinds[std::min<std::size_t>(function, 3)]; }

std::string_view address_function_text(std::size_t function) {
  static constexpr std::string_view texts[] = {"FC03 holding registers", "FC04 input registers", "FC01 coils",
                                               "FC02 discrete inputs"};
  return texts[std::min<std::size_t>(function, 3)];
}

// Index 2 is 1000 ms, and 9 is held to the last entry, 5000 ms.
std::uint32_t address_interval_ms(std::size_t interval) {
  static constexpr std::uint32_t ms[] = {250, 500, 1000, 2000, 5000};
  return ms[std::min<std::size_t>(interval, 4)];
}

DataTypeKind address_write_type(std::size_t index) {
  static constexpr DataTypeKind types[] = {DataTypeKind::U16, DataTypeKind::I16, DataTypeKind::U32, DataTypeKind::I32,
                                           DataTypeKind::F32};
  return types[std::min<std::size_t>(index, 4)];
}

// Fields are checked in the order unit, address, quantity, and the first error is returned. The
// quantity comes last because its limit depends on the table, which the address may change.
std::expected<AddressRequest, std::string> parse_address_request(std::string_view unit_text, std::size_t function,
                                                                 std::string_view address_text,
                                                                 std::string_view quantity_text,
                                                                 AddressNotation notation) {
  AddressRequest r;
  const std::string_view unit = korv::text::trim_white_space(unit_text);
  // The limit of 255 lets the unit be stored in eight bits without loss.
  const auto u = plus_digits(unit, 255);
  if (!u) return std::unexpected(fmt::format("\u201C{}\u201D is not a unit id (1 to 247)", unit));
  if (*u == 0) return std::unexpected(std::string("Unit 0 is the broadcast address: nothing answers a read"));
  r.unit = static_cast<std::uint8_t>(*u);

  r.kind = address_function_kind(function);
  std::string_view address = korv::text::trim_white_space(address_text);
  if (notation == AddressNotation::Modicon) {
    // In Modicon notation the number's leading digit overrides the chosen function: 30001 means an
    // input register even with holding registers selected. This must come before the parsing and
    // the limit below, as both use `r.kind`.
    if (const auto k = modicon_table_digit(address)) r.kind = *k;
  }
  // Accepts a pasted range such as "40001–40010" but keeps only its start; the length comes from
  // the quantity field. With neither dash present the smaller of the two finds is npos.
  const auto dash = std::min(address.find("\u2013"), address.find('-'));
  if (dash != std::string_view::npos) address = korv::text::trim_white_space(address.substr(0, dash));
  const auto start = parse_register_address(address, r.kind, notation);
  if (!start) return std::unexpected(start.error().message());
  r.start = *start;

  // The most one Modbus read request may ask for, 2000 bits or 125 registers.
  const std::uint32_t limit = bit_kind(r.kind) ? 2000 : 125;
  const auto q = plus_digits(korv::text::trim_white_space(quantity_text), 65535);
  if (!q || *q == 0 || *q > limit) {
    return std::unexpected(fmt::format("Quantity is 1 to {} {}", limit, bit_kind(r.kind) ? "bits" : "registers"));
  }
  r.quantity = static_cast<std::uint16_t>(*q);
  // Added in 32 bits so the sum cannot wrap. From 65530, 6 registers reach 65535 and pass; 7 make
  // 65537 and are refused.
  if (std::uint32_t{r.start} + r.quantity > 65536) {
    return std::unexpected(fmt::format("{} from {} pass the last address, {}", r.quantity,
                                       format_register_address(r.start, r.kind, notation),
                                       format_register_address(65535, r.kind, notation)));
  }
  return r;
}

// A read whose id is not in the log yet counts as busy, as does one logged but still pending.
bool address_read_busy(const AddressPage& page, const std::deque<engine::ReadLogEntry>& reads) {
  if (!page.pending_read) return false;
  const auto it = std::find_if(reads.begin(), reads.end(),
                               [&](const engine::ReadLogEntry& e) { return e.request_id == *page.pending_read; });
  return it == reads.end() || it->result.kind == engine::ReadResult::Kind::Pending;
}

// An explicit request goes out at once, even while a read is busy. Polling only repeats: it needs
// an earlier read that has finished, then waits until more than the interval has passed. Sent at
// 5000 with an interval of 1000, the next goes at 6001, not at 6000.
bool address_read_due(const AddressPage& page, bool asked, bool busy, std::int64_t now_ms) {
  if (asked) return true;
  if (!page.polling || !page.pending_read || busy || !page.last_sent_ms) return false;
  // Whole milliseconds on both sides: one more than the interval, so the real gap is never short.
  return now_ms - *page.last_sent_ms > static_cast<std::int64_t>(address_interval_ms(page.interval));
}

// While polling, asks for a repaint just after the next read falls due; without polling, only
// while an answer is awaited. No value means no timed repaint is needed.
std::optional<std::int64_t> address_repaint_after(const AddressPage& page, bool parsed, bool busy, std::int64_t now_ms) {
  if (parsed && page.polling) {
    if (!page.last_sent_ms) return 10;
    // Sent at 5000 with an interval of 1000, at 5200 this leaves 800 and asks for 810 ms. The
    // extra 10 lands past the strict comparison in address_read_due, and an overdue read gives 10
    // rather than a negative delay.
    const std::int64_t due = *page.last_sent_ms + address_interval_ms(page.interval) - now_ms;
    return std::max<std::int64_t>(due, 0) + 10;
  }
  if (busy) return 100;
  return std::nullopt;
}

std::string address_read_summary(const engine::ReadLogEntry& read, AddressNotation notation, std::uint64_t changed_at_us,
                                 std::int64_t local_secs) {
  const bool bits = bit_kind(read.kind);
  // Two holding registers read as "unit 10 · 2 registers · FC03" and then the address, where the
  // end of the range is added only for two or more.
  std::string s = fmt::format("unit {} \u00B7 {} {}{} \u00B7 FC{:02} {}", read.unit, read.count, bits ? "bit" : "register",
                              read.count == 1 ? "" : "s", function_code(read.kind),
                              format_register_address(read.start, read.kind, notation));
  if (read.count >= 2) {
    const auto last = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{read.start} + read.count - 1, 65535));
    s += "\u2013" + format_register_address(last, read.kind, notation);
  }
  // A failed or pending read stops after the address, with neither latency nor time.
  if (read.result.kind == engine::ReadResult::Kind::Ok) {
    // The read's age in whole seconds is taken off `local_secs` to get its time of day. A reading
    // stamped after `changed_at_us` gets age 0, as the unsigned difference would wrap.
    const std::int64_t age = changed_at_us > read.time_us ? static_cast<std::int64_t>((changed_at_us - read.time_us) / 1'000'000) : 0;
    std::int64_t day = (local_secs - age) % 86400;
    // The remainder of a negative number is negative in C++. With `local_secs` 5 and an age of 10,
    // -5 becomes 86395, shown as 23:59:55 of the day before.
    if (day < 0) day += 86400;
    // Latency is rounded up, so 200 µs shows as 1 ms and not as 0.
    s += fmt::format(" \u00B7 {} ms \u00B7 read {:02}:{:02}:{:02}", (std::uint64_t{read.result.latency_us} + 999) / 1000,
                     day / 3600, day / 60 % 60, day % 60);
  }
  return s;
}

std::string cell_value_text(double value) {
  // Narrowed first so the shortest digits are those of a 32-bit float: 0.1 stays "0.1" and does
  // not grow the digits a double would show.
  const float f = static_cast<float>(value);
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  char buf[64];
  const float m = std::fabs(f);
  const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  // Plain digits are kept for 0 and for sizes from 0.0001 up to but not including 1e9; the rest
  // keep an exponent.
  if (f != 0 && !(m >= 0.0001f && m < 1e9f)) return exponent_text(buf, r.ptr);
  // The shortest digits, written out without an exponent.
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.remove_prefix(1);
  }
  const auto e = sci.find('e');
  // The digits without their point, to be placed again by the exponent: 1234.5 arrives as
  // "1.2345e+03" and gives "12345" and 3.
  std::string digits;
  for (const char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // std::from_chars does not accept a plus sign, and would leave the exponent at 0.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
  const int n = static_cast<int>(digits.size());
  // The point falls at or after the last digit, so zeros fill up: "15" with exponent 2 gives
  // "150".
  if (exp >= n - 1) {
    out += digits + std::string(static_cast<std::size_t>(exp - (n - 1)), '0');
  } else if (exp >= 0) {
    // The point falls inside the digits: "12345" with exponent 3 gives "1234.5".
    out += digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." + digits.substr(static_cast<std::size_t>(exp + 1));
  } else {
    // Below 1, zeros come first: "25" with exponent -4 gives "0.00025".
    out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  }
  return out;
}

// Integers have their own overloads because the float path would round large ones: 16777217 would
// show as 16777216. Callers widen to exactly 64 bits, since a narrower integer would be ambiguous
// between the three.
std::string cell_value_text(std::int64_t v) { return fmt::format("{}", v); }
std::string cell_value_text(std::uint64_t v) { return fmt::format("{}", v); }

std::vector<std::vector<std::string>> address_value_rows(const engine::ReadLogEntry& read, AddressNotation notation) {
  std::vector<std::vector<std::string>> rows;
  const auto& words = read.result.words;
  rows.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto a = static_cast<std::uint16_t>(std::min<std::size_t>(read.start + i, 65535));
    const std::string address = format_register_address(a, read.kind, notation);
    const std::uint16_t w = words[i];
    // Bits fill the same four columns as registers and leave the last one empty, so rows of both
    // kinds have one shape.
    if (bit_kind(read.kind)) {
      rows.push_back({address, w != 0 ? "1" : "0", w != 0 ? "ON" : "OFF", ""});
    } else {
      // The same word three ways, in hex, unsigned and signed: 0xFFFE, 65534 and -2.
      rows.push_back({address, fmt::format("0x{:04X}", w), cell_value_text(std::uint64_t{w}),
                      cell_value_text(std::int64_t{static_cast<std::int16_t>(w)})});
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> address_pair_rows(const engine::ReadLogEntry& read, WordOrder order,
                                                        AddressNotation notation) {
  std::vector<std::vector<std::string>> rows;
  const auto& words = read.result.words;
  if (bit_kind(read.kind) || words.size() < 2) return rows;
  // Pairs overlap, so a 32-bit value is found whichever word it starts on: three words give pairs
  // 1–2 and 2–3.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    // The four bytes in the order received; each word order below only rearranges them. Words
    // 0x4148 and 0x0000 as ABCD make 0x41480000, which is 12.5 as a float.
    const std::uint32_t a = words[i] >> 8, b = words[i] & 0xFF, c = words[i + 1] >> 8, d = words[i + 1] & 0xFF;
    std::uint32_t v = 0;
    switch (order) {
      case WordOrder::ABCD: v = a << 24 | b << 16 | c << 8 | d; break;
      case WordOrder::CDAB: v = c << 24 | d << 16 | a << 8 | b; break;
      case WordOrder::BADC: v = b << 24 | a << 16 | d << 8 | c; break;
      case WordOrder::DCBA: v = d << 24 | c << 16 | b << 8 | a; break;
    }
    const auto first = static_cast<std::uint16_t>(std::min<std::size_t>(read.start + i, 65535));
    const auto second = static_cast<std::uint16_t>(std::min<std::size_t>(read.start + i + 1, 65535));
    rows.push_back({format_register_address(first, read.kind, notation) + "\u2013" +
                        format_register_address(second, read.kind, notation),
                    cell_value_text(std::uint64_t{v}), cell_value_text(std::int64_t{static_cast<std::int32_t>(v)}),
                    cell_value_text(static_cast<double>(std::bit_cast<float>(v)))});
  }
  return rows;
}

// Describes a register that need not be in any map, named by its own address and marked writable
// for the write.
MapRegister address_write_register(const AddressRequest& request, std::size_t write_type, std::size_t word_order,
                                   AddressNotation notation) {
  MapRegister r;
  r.name = format_register_address(request.start, request.kind, notation);
  r.kind = request.kind;
  r.address = request.start;
  // Coils and discrete inputs are Bool whatever type is chosen.
  r.type = DataType::of(bit_kind(request.kind) ? DataTypeKind::Bool : address_write_type(write_type));
  // The index is checked before the cast, so a value outside the four orders becomes ABCD.
  r.order = word_order <= 3 ? static_cast<WordOrder>(word_order) : WordOrder::ABCD;
  r.writable = true;
  return r;
}

// The words shown are used only if that read succeeded, returned data and began at the same table
// and address as the request.
std::optional<std::vector<std::uint16_t>> address_current_words(const engine::ReadLogEntry* shown,
                                                                const AddressRequest& request, const MapRegister& reg) {
  if (!shown || shown->result.kind != engine::ReadResult::Kind::Ok || shown->kind != request.kind ||
      shown->start != request.start || shown->result.words.empty()) {
    return std::nullopt;
  }
  // May return fewer words than the type needs: an F32 takes two, but a read of one register
  // supplies one.
  const std::size_t n = std::min<std::size_t>(reg.type.register_count(), shown->result.words.size());
  return std::vector<std::uint16_t>(shown->result.words.begin(), shown->result.words.begin() + static_cast<std::ptrdiff_t>(n));
}

std::expected<AddressAddition, std::string> address_register_to_add(const DeviceMap& map, const AddressRequest& request,
                                                                    std::size_t write_type, std::size_t word_order) {
  const auto& rs = map.registers;
  if (const auto it = std::find_if(rs.begin(), rs.end(),
                                   [&](const MapRegister& r) { return r.kind == request.kind && r.address == request.start; });
      it != rs.end()) {
    // The error is the bare name of the register already there; add_address_to_map builds the
    // sentence. The same number in another table is no conflict.
    return std::unexpected(it->name);
  }
  AddressAddition add;
  MapRegister& r = add.reg;
  r.name = unique_register_name(rs, fmt::format("reg_{}", request.start));
  r.kind = request.kind;
  r.address = request.start;
  const DataTypeKind type = bit_kind(request.kind) ? DataTypeKind::Bool : address_write_type(write_type);
  r.type = DataType::of(type);
  // Word order matters only for types of two words, so the others get ABCD whatever is selected.
  const bool wide = type == DataTypeKind::U32 || type == DataTypeKind::I32 || type == DataTypeKind::F32;
  r.order = wide && word_order <= 3 ? static_cast<WordOrder>(word_order) : WordOrder::ABCD;
  r.writable = false;
  // Goes after the last register of the same table with a lower address: with holding registers
  // 10, 20 and 30, address 25 is put at index 2. If none is lower it goes to the end of the map.
  add.at = rs.size();
  for (std::size_t i = rs.size(); i-- > 0;) {
    if (rs[i].kind == request.kind && rs[i].address < request.start) {
      add.at = i + 1;
      break;
    }
  }
  return add;
}

AddressAddOutcome add_address_to_map(ModbusStore& store, const AddressAddToMap& ask) {
  const auto it = store.maps.find(ask.map_file);
  if (it == store.maps.end() || !it->second.map) return {"No map to add to", ask.map_file, MB_GLYPH("circle-x"), false};
  // The change is made on a copy, so a refusal or a failed save does not leave the new register in
  // the loaded map through this function.
  DeviceMap map = *it->second.map;
  const auto add = address_register_to_add(map, ask.request, ask.write_type, ask.word_order);
  if (!add) {
    return {"Not added", fmt::format("{}: {} is already at this address", ask.map_file, add.error()), MB_GLYPH("circle-x"), false};
  }
  const std::string name = add->reg.name;
  // The position was worked out on this same copy, so nothing may be inserted or removed in
  // between.
  map.registers.insert(map.registers.begin() + static_cast<std::ptrdiff_t>(add->at), add->reg);
  if (auto saved = save_device_map(store, ask.map_file, map); !saved) {
    return {"Could not save the map", fmt::format("{}: {}", ask.map_file, saved.error()), MB_GLYPH("circle-x"), false};
  }
  return {fmt::format("{} added to the map", name), fmt::format("{} · read-only until Access is rw", ask.map_file),
          MB_GLYPH("file-plus"), true};
}

}  // namespace mb::ui
