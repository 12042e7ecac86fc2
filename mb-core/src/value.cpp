/*
 * Converts between the 16-bit words of a device and typed values, in both directions. The two meet
 * in one big-endian byte string: reading builds it with canonical_bytes, writing takes it apart
 * with place_words, so the word order matters in those two functions alone. register_value_text
 * decodes first, then scales and formats; encode_register_value takes off the offset and the
 * scale, rounds, checks the range and then packs. Whole numbers that must keep every digit go
 * through encode_register_integer instead of a double. A refused value comes back as an
 * EncodeError, which writes its own message.
 */
#include "mb/value.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <fmt/format.h>

#include "korv/text/shortest_decimal.hpp"
#include "number_text.hpp"

namespace mb {
namespace {

// Both powers are exact as doubles, while 2^63 - 1 and 2^64 - 1 are not; that is why the 64-bit
// upper bounds below are exclusive.
constexpr double two_pow_63 = 9223372036854775808.0;
constexpr double two_pow_64 = 18446744073709551616.0;
// The largest finite float. A double beyond it has to be refused before the cast to float, which
// is undefined out of range.
constexpr double float_max = 3.4028234663852886e38;

// The canonical big-endian byte string of the words under the word order.
std::vector<std::uint8_t> canonical_bytes(std::span<const std::uint16_t> words, std::size_t n, WordOrder order) {
  std::vector<std::uint8_t> d;
  d.reserve(2 * n);
  // An order is two independent choices: whether the words are reversed and whether the bytes in
  // each word are. For 0x11223344 the words are 1122 3344 in ABCD, 3344 1122 in CDAB, 2211 4433 in
  // BADC and 4433 2211 in DCBA.
  const bool reverse = order == WordOrder::CDAB || order == WordOrder::DCBA;
  const bool swap = order == WordOrder::BADC || order == WordOrder::DCBA;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = reverse ? n - 1 - k : k;
    // A span shorter than the type reads as if the missing words were zero. In a reversed order
    // the missing word is the more significant one.
    const std::uint16_t w = i < words.size() ? words[i] : 0;
    const auto hi = static_cast<std::uint8_t>(w >> 8);
    const auto lo = static_cast<std::uint8_t>(w & 0xFF);
    d.push_back(swap ? lo : hi);
    d.push_back(swap ? hi : lo);
  }
  return d;
}

// The inverse: places big-endian bytes into words under the word order.
std::vector<std::uint16_t> place_words(const std::vector<std::uint8_t>& d, WordOrder order) {
  const std::size_t n = d.size() / 2;
  std::vector<std::uint16_t> words(n);
  // Has to keep the same two tests as canonical_bytes, or a written value would not read back as
  // itself.
  const bool reverse = order == WordOrder::CDAB || order == WordOrder::DCBA;
  const bool swap = order == WordOrder::BADC || order == WordOrder::DCBA;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t a = d[2 * k];
    const std::uint8_t b = d[2 * k + 1];
    const std::uint16_t w = swap ? static_cast<std::uint16_t>((b << 8) | a) : static_cast<std::uint16_t>((a << 8) | b);
    words[reverse ? n - 1 - k : k] = w;
  }
  return words;
}

// Takes up to eight bytes; with more, the first ones are shifted out. That happens for long ASCII
// texts, whose decoding uses the bytes and not this number.
std::uint64_t be_value(const std::vector<std::uint8_t>& d) {
  std::uint64_t v = 0;
  for (std::uint8_t b : d) v = (v << 8) | b;
  return v;
}

// Keeps the low n bytes and drops the rest, which cuts a sign-extended negative number to its
// type's width. n may be at most 8, as a shift by 64 bits is undefined.
std::vector<std::uint8_t> be_bytes(std::uint64_t v, std::size_t n) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[n - 1 - i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
  return d;
}

// The types that register_value_text may scale as integers. Bits, enum and time_of_day are left
// out because their raw value is used as it is.
bool is_integer_type(DataTypeKind k) {
  switch (k) {
    case DataTypeKind::I16:
    case DataTypeKind::U16:
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::Bcd16: return true;
    default: return false;
  }
}

// Scale first, then offset; encode_register_value undoes them in the opposite order. Raw 250 with
// mul 0.1 and offset -5 gives 20, and (20 + 5) / 0.1 gives 250 again. A div scale is really
// divided, since 2345 / 100 is the double nearest to 23.45 and a product with 0.01 may not be.
double scaled_value(const MapRegister& reg, double v) {
  const double s = reg.scale.op == Scale::Op::Mul ? v * reg.scale.factor : v / reg.scale.factor;
  return s + reg.offset;
}

// The decoded number as a signed integer where it is one (for enum and time_of_day).
std::int64_t decoded_integer(const DecodedValue& d) {
  switch (d.kind) {
    case DecodedValue::Kind::Signed: return d.i;
    // An unsigned value of 2^63 or more has no int64 and gives 0, as floats and texts do below.
    case DecodedValue::Kind::Unsigned: return d.u < (1ULL << 63) ? static_cast<std::int64_t>(d.u) : 0;
    case DecodedValue::Kind::Bits: return d.bits;
    default: return 0;
  }
}

}  // namespace

// Each factory sets the kind and the one member that belongs to it; readers have to look at the
// kind before they pick a member.
DecodedValue DecodedValue::signed_value(std::int64_t v) { return {.kind = Kind::Signed, .i = v}; }
DecodedValue DecodedValue::unsigned_value(std::uint64_t v) { return {.kind = Kind::Unsigned, .u = v}; }
DecodedValue DecodedValue::float_value(double v) { return {.kind = Kind::Float, .f = v}; }
DecodedValue DecodedValue::bits_value(std::uint16_t v) { return {.kind = Kind::Bits, .bits = v}; }
DecodedValue DecodedValue::text_value(std::string v) { return {.kind = Kind::Text, .text = std::move(v)}; }

std::string DecodedValue::to_text() const {
  switch (kind) {
    case Kind::Signed: return std::to_string(i);
    case Kind::Unsigned: return std::to_string(u);
    case Kind::Float: return korv::text::shortest_decimal(f);
    case Kind::Bits: return fmt::format("0b{:016b}", bits);
    case Kind::Text: return text;
  }
  return {};
}

std::string EncodeError::text() const {
  switch (kind) {
    case Kind::NotFinite: return "value is not a finite number";
    case Kind::OutOfRange: {
      // A 64-bit type's range and an integer beyond a double's digits are written exactly.
      std::string raw_digits = raw_text;
      // encode_register_integer fills raw_text with exact digits. The double path leaves it empty,
      // and the digits are made from raw here.
      if (raw_digits.empty()) {
        const bool wide = type.kind == DataTypeKind::I64 || type.kind == DataTypeKind::U64;
        // Below 1e30 a whole number is printed digit by digit, so 2^63 reads 9223372036854775808.
        raw_digits = wide && std::fabs(raw) < 1e30 && std::trunc(raw) == raw ? fmt::format("{:.0f}", raw)
                                                                           : korv::text::shortest_decimal(raw);
      }
      // The 64-bit limits come from the integer types and not from min and max, whose doubles
      // cannot hold 2^63 - 1 or 2^64 - 1.
      if (type.kind == DataTypeKind::I64) {
        return fmt::format("raw value {} outside {}..={} for {}", raw_digits, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), type.text());
      }
      if (type.kind == DataTypeKind::U64) {
        return fmt::format("raw value {} outside 0..={} for {}", raw_digits, std::numeric_limits<std::uint64_t>::max(),
                           type.text());
      }
      return fmt::format("raw value {} outside {}..={} for {}", raw_digits, korv::text::shortest_decimal(min),
                         korv::text::shortest_decimal(max), type.text());
    }
    case Kind::NotNumeric: return fmt::format("{} is not written as a number", type.text());
    case Kind::TextTooLong: return fmt::format("text longer than {} characters or not ASCII", limit);
  }
  return {};
}

// A bit table has one entry per address, so the type's width does not count there.
std::uint16_t register_width(const MapRegister& reg) {
  return is_bit_table(reg.kind) ? 1 : reg.type.register_count();
}

DecodedValue decode_register_value(std::span<const std::uint16_t> words, DataType type, WordOrder order) {
  const std::size_t n = type.register_count();
  const auto d = canonical_bytes(words, n, order);
  const std::uint64_t v = be_value(d);
  switch (type.kind) {
    // Any nonzero word is true, not just 1.
    case DataTypeKind::Bool: return DecodedValue::unsigned_value(v != 0 ? 1 : 0);
    // The cast cuts to the type's width and brings the sign back: 0xFFFE is 65534 in v and -2
    // here.
    case DataTypeKind::I16: return DecodedValue::signed_value(static_cast<std::int16_t>(v));
    case DataTypeKind::I32: return DecodedValue::signed_value(static_cast<std::int32_t>(v));
    case DataTypeKind::I64: return DecodedValue::signed_value(static_cast<std::int64_t>(v));
    case DataTypeKind::U16:
    case DataTypeKind::U32:
    case DataTypeKind::U64:
    case DataTypeKind::TimeOfDay: return DecodedValue::unsigned_value(v);
    // Widening a float to double is exact, so register_value_text can later narrow it again
    // without loss.
    case DataTypeKind::F32: return DecodedValue::float_value(std::bit_cast<float>(static_cast<std::uint32_t>(v)));
    case DataTypeKind::F64: return DecodedValue::float_value(std::bit_cast<double>(v));
    case DataTypeKind::Bits: return DecodedValue::bits_value(static_cast<std::uint16_t>(v));
    // Not sign-extended: 0xFFFF looks up the label of 65535.
    case DataTypeKind::Enum: return DecodedValue::signed_value(static_cast<std::int64_t>(v));
    case DataTypeKind::Bcd16: {
      std::uint64_t out = 0;
      // Four decimal digits, the highest first: 0x1234 gives 1234. A digit above 9 makes the word
      // no BCD number, and it is returned as hex text, such as 0x12A4.
      for (int shift = 12; shift >= 0; shift -= 4) {
        const std::uint64_t nibble = (v >> shift) & 0xF;
        if (nibble > 9) return DecodedValue::text_value(fmt::format("0x{:04X}", v));
        out = out * 10 + nibble;
      }
      return DecodedValue::unsigned_value(out);
    }
    case DataTypeKind::Ascii: {
      std::string text;
      // Stops at the declared length, so the padding byte of an odd length is left out. Zero bytes
      // are kept at first so that the loop below can strip them from the end along with spaces;
      // one in the middle stays in the text.
      for (std::size_t i = 0; i < type.len && i < d.size(); ++i) {
        const std::uint8_t b = d[i];
        text.push_back(b == 0 || (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.');
      }
      while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
      return DecodedValue::text_value(std::move(text));
    }
  }
  return DecodedValue::unsigned_value(v);
}

// The decimals that one raw step needs: 0.1 gives 1, 0.001 gives 3. Rounding absorbs a logarithm
// that is slightly off, and the count stops at 4, even for 0.00001. Zero, non-finite and
// whole-step factors of 1 or more give 0.
int scale_decimals(double f) {
  if (!std::isfinite(f) || f == 0.0 || std::fabs(f) >= 1.0) return 0;
  const double d = std::round(-std::log10(std::fabs(f)));
  return static_cast<int>(std::clamp(d, 0.0, 4.0));
}

unsigned value_decimals(const MapRegister& reg) {
  const double f = reg.scale.multiplier();
  const bool is_float = reg.type.kind == DataTypeKind::F32 || reg.type.kind == DataTypeKind::F64;
  // An unscaled float has no step to take the count from, so it gets one decimal.
  if (is_float && f == 1.0) return 1;
  return static_cast<unsigned>(scale_decimals(f));
}

std::string format_decimals(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string s = fmt::format("{:.{}f}", x, std::max(decimals, 0));
  // Drops the sign when just zeros are left after rounding: -0.04 with one decimal is "0.0", not
  // "-0.0".
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

std::optional<double> TypedValue::number() const {
  switch (kind) {
    case Kind::Bool: return flag ? 1.0 : 0.0;
    case Kind::Integer:
    // Integers beyond 2^53 may be rounded here; the text keeps their digits.
    case Kind::Enum: return static_cast<double>(i);
    case Kind::Number: return scaled;
    case Kind::Bits:
    case Kind::TimeOfDay: return static_cast<double>(word);
    case Kind::Text: return std::nullopt;
  }
  return std::nullopt;
}

RegisterText register_value_text(const MapRegister& reg, std::span<const std::uint16_t> words) {
  RegisterText out;
  out.decoded = decode_register_value(words, reg.type, reg.order);
  const DecodedValue& d = out.decoded;
  const double f = reg.scale.multiplier();
  // Decides between exact and scaled output: with no offset and a factor of 1, integers below stay
  // integers and never pass through a double for their text.
  const bool plain = reg.offset == 0.0 && f == 1.0;
  const int decimals = scale_decimals(f);
  TypedValue& tv = out.value;
  const DataTypeKind k = reg.type.kind;

  if (k == DataTypeKind::Bool) {
    const bool on = decoded_integer(d) != 0;
    out.text = on ? "ON" : "OFF";
    tv.kind = TypedValue::Kind::Bool;
    tv.flag = on;
  } else if (is_integer_type(k)) {
    // A Bcd16 word with a digit above 9 was decoded to hex text; it is shown unscaled, and its
    // value has no number.
    if (d.kind == DecodedValue::Kind::Text) {
      out.text = d.text;
      tv.kind = TypedValue::Kind::Text;
      tv.text = d.text;
    } else if (plain && (d.kind == DecodedValue::Kind::Signed || d.u < (1ULL << 63))) {
      tv.kind = TypedValue::Kind::Integer;
      tv.i = d.kind == DecodedValue::Kind::Signed ? d.i : static_cast<std::int64_t>(d.u);
      out.text = std::to_string(tv.i);
    } else {
      const double v = d.kind == DecodedValue::Kind::Signed ? static_cast<double>(d.i) : static_cast<double>(d.u);
      const double scaled = scaled_value(reg, v);
      tv.kind = TypedValue::Kind::Number;
      tv.scaled = scaled;
      // An unscaled uint64 past the i64 range keeps its exact digits; a double would round it.
      out.text = plain ? std::to_string(d.u) : format_decimals(scaled, decimals);
    }
  } else if (k == DataTypeKind::F32 || k == DataTypeKind::F64) {
    const double v = d.kind == DecodedValue::Kind::Float ? d.f : std::nan("");
    const double scaled = scaled_value(reg, v);
    tv.kind = TypedValue::Kind::Number;
    tv.scaled = scaled;
    if (plain) {
      // An F32 is narrowed back first, or 0.1 would print with the digits of its double,
      // 0.10000000149011612.
      out.text = k == DataTypeKind::F32 ? korv::text::shortest_decimal(static_cast<float>(scaled)) : korv::text::shortest_decimal(scaled);
    } else {
      out.text = format_decimals(scaled, std::max(decimals, 1));
    }
  } else if (k == DataTypeKind::Bits) {
    const std::uint16_t b = d.kind == DecodedValue::Kind::Bits ? d.bits : 0;
    // Without names the whole word is shown as 16 binary digits, the highest bit first. With names
    // the set bits are listed from bit 0 up, so 0x0041 in the cold-room status reads "compressor,
    // probe1_fail".
    if (reg.extras->bits.empty()) {
      out.text = fmt::format("{:016b}", b);
    } else if (b == 0) {
      out.text = "none";
    } else {
      for (int i = 0; i < 16; ++i) {
        if (!((b >> i) & 1)) continue;
        if (!out.text.empty()) out.text += ", ";
        // A set bit past the end of the list, or with an empty name, is still shown by its number,
        // so no set bit goes missing.
        if (static_cast<std::size_t>(i) < reg.extras->bits.size() && !reg.extras->bits[i].empty()) {
          out.text += reg.extras->bits[i];
        } else {
          out.text += fmt::format("bit {}", i);
        }
      }
    }
    tv.kind = TypedValue::Kind::Bits;
    tv.word = b;
  } else if (k == DataTypeKind::Enum) {
    const std::int64_t n = d.kind == DecodedValue::Kind::Float || d.kind == DecodedValue::Kind::Text ? 0 : decoded_integer(d);
    const auto it = reg.extras->enum_labels.find(n);
    out.text = it != reg.extras->enum_labels.end() ? it->second : fmt::format("unknown ({})", n);
    tv.kind = TypedValue::Kind::Enum;
    tv.i = n;
  } else if (k == DataTypeKind::TimeOfDay) {
    // Minutes since midnight: 870 becomes "14:30". Hours do not wrap, so 1500 reads "25:00".
    const auto m = static_cast<std::uint16_t>(static_cast<std::uint64_t>(decoded_integer(d)) & 0xFFFF);
    out.text = fmt::format("{:02}:{:02}", m / 60, m % 60);
    tv.kind = TypedValue::Kind::TimeOfDay;
    tv.word = m;
  } else {
    out.text = d.kind == DecodedValue::Kind::Text ? d.text : d.to_text();
    tv.kind = TypedValue::Kind::Text;
    tv.text = out.text;
  }
  return out;
}

std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_value(const MapRegister& reg, double x) {
  const DataTypeKind k = reg.type.kind;
  EncodeError err;
  err.type = reg.type;
  // NaN and infinity stop here, as they would pass or break the comparisons and casts below.
  if (!std::isfinite(x)) return std::unexpected(err);
  if (k == DataTypeKind::Bool) return std::vector<std::uint16_t>{static_cast<std::uint16_t>(x != 0.0 ? 1 : 0)};
  if (k == DataTypeKind::Ascii) {
    err.kind = EncodeError::Kind::NotNumeric;
    return std::unexpected(err);
  }
  double raw = x;
  // Bits, enum and time_of_day take x as the raw value, to match the reading side, which does not
  // scale them.
  if (k != DataTypeKind::Bits && k != DataTypeKind::Enum && k != DataTypeKind::TimeOfDay) {
    raw = x - reg.offset;
    raw = reg.scale.op == Scale::Op::Mul ? raw / reg.scale.factor : raw * reg.scale.factor;
  }
  // The scaling can itself overflow or divide by zero, so the result is checked again.
  if (!std::isfinite(raw)) return std::unexpected(err);

  std::vector<std::uint8_t> d;
  if (k == DataTypeKind::F32) {
    if (std::fabs(raw) > float_max) {
      err.kind = EncodeError::Kind::OutOfRange;
      err.raw = raw;
      err.min = -float_max;
      err.max = float_max;
      return std::unexpected(err);
    }
    d = be_bytes(std::bit_cast<std::uint32_t>(static_cast<float>(raw)), 4);
  } else if (k == DataTypeKind::F64) {
    d = be_bytes(std::bit_cast<std::uint64_t>(raw), 8);
  } else {
    // Rounds to the nearest step, halves away from zero. This also absorbs the error of the
    // division: a raw value of 234.99999999999997 becomes 235.
    const double r = std::round(raw);
    // These defaults are the range of U16, Bits and TimeOfDay; the switch changes what differs for
    // the others.
    double lo = 0;
    double hi = 65535;
    bool hi_exclusive = false;
    std::size_t bytes = 2;
    switch (k) {
      case DataTypeKind::I16:
        lo = -32768;
        hi = 32767;
        break;
      case DataTypeKind::I32:
        lo = -2147483648.0;
        hi = 2147483647.0;
        bytes = 4;
        break;
      case DataTypeKind::U32:
        hi = 4294967295.0;
        bytes = 4;
        break;
      case DataTypeKind::I64:
        lo = -two_pow_63;
        hi = two_pow_63;
        // The bound is 2^63 itself, one past the largest int64, so a value equal to it has to be
        // refused.
        hi_exclusive = true;
        bytes = 8;
        break;
      case DataTypeKind::U64:
        hi = two_pow_64;
        hi_exclusive = true;
        bytes = 8;
        break;
      case DataTypeKind::Enum: lo = -32768; break;
      case DataTypeKind::Bcd16: hi = 9999; break;
      default: break;
    }
    // Has to come before the casts to integer below, since casting a double outside the target's
    // range is undefined.
    if (r < lo || r > hi || (hi_exclusive && r >= hi) || (k != DataTypeKind::U64 && r >= two_pow_63)) {
      err.kind = EncodeError::Kind::OutOfRange;
      err.raw = r;
      err.min = lo;
      err.max = hi;
      return std::unexpected(err);
    }
    // A uint64 of 2^63 or more has no int64; every other value has one.
    const std::uint64_t bits = r >= two_pow_63 ? static_cast<std::uint64_t>(r)
                                               : static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
    if (k == DataTypeKind::Bcd16) {
      const std::uint64_t n = bits;
      // One decimal digit per nibble: 1234 becomes 0x1234. The limit of 9999 keeps the first digit
      // within its four bits.
      const std::uint64_t bcd = ((n / 1000) << 12) | (((n / 100) % 10) << 8) | (((n / 10) % 10) << 4) | (n % 10);
      d = be_bytes(bcd, 2);
    } else {
      d = be_bytes(bits, bytes);
    }
  }
  return place_words(d, reg.order);
}

// Bcd16 is out because its digits need packing, which encode_register_value does. Any offset or
// scale also sends the value through a double.
bool takes_exact_integers(const MapRegister& reg) {
  const DataTypeKind k = reg.type.kind;
  return is_integer_type(k) && k != DataTypeKind::Bcd16 && reg.offset == 0.0 && reg.scale.multiplier() == 1.0;
}

// Sign and magnitude come apart so that one signature covers -2^63 up to 2^64 - 1 without
// rounding. As a double, 9007199254740993 would already have become 9007199254740992.
std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_integer(const MapRegister& reg, bool negative,
                                                                               std::uint64_t magnitude) {
  const DataTypeKind k = reg.type.kind;
  EncodeError err;
  err.type = reg.type;
  if (!takes_exact_integers(reg)) {
    const double x = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    return encode_register_value(reg, x);
  }
  if (negative && magnitude == 0) negative = false;
  std::size_t bytes = 2;
  bool is_signed = false;
  switch (k) {
    case DataTypeKind::I16: is_signed = true; break;
    case DataTypeKind::I32: is_signed = true; bytes = 4; break;
    case DataTypeKind::U32: bytes = 4; break;
    case DataTypeKind::I64: is_signed = true; bytes = 8; break;
    case DataTypeKind::U64: bytes = 8; break;
    default: break;
  }
  const unsigned bits = static_cast<unsigned>(8 * bytes);
  // The largest magnitude each side takes: 2^(bits-1) - 1 up and 2^(bits-1) down when signed,
  // 2^bits - 1 up and 0 down when not.
  const std::uint64_t all = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  // For I16, all is 65535, up is 32767 and down is 32768: -32768 fits and 32768 does not.
  const std::uint64_t up = is_signed ? all >> 1 : all;
  const std::uint64_t down = is_signed ? (all >> 1) + 1 : 0;
  if ((negative && magnitude > down) || (!negative && magnitude > up)) {
    err.kind = EncodeError::Kind::OutOfRange;
    // Keeps the digits as given for the message, since raw on the next line may round them.
    err.raw_text = fmt::format("{}{}", negative ? "-" : "", magnitude);
    err.raw = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    err.min = is_signed ? -static_cast<double>(down) : 0.0;
    err.max = static_cast<double>(up);
    return std::unexpected(err);
  }
  // Two's complement of the magnitude, cut to the type's bytes.
  const std::uint64_t pattern = (negative ? ~magnitude + 1 : magnitude) & all;
  return place_words(be_bytes(pattern, bytes), reg.order);
}

std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_text(const MapRegister& reg, std::string_view text) {
  EncodeError err;
  err.type = reg.type;
  if (reg.type.kind != DataTypeKind::Ascii) {
    err.kind = EncodeError::Kind::NotNumeric;
    return std::unexpected(err);
  }
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b <= 0x7E;
  });
  // Both causes share one error kind, and its message names both. An empty text passes and writes
  // zeros.
  if (!printable || text.size() > reg.type.len) {
    err.kind = EncodeError::Kind::TextTooLong;
    err.limit = reg.type.len;
    return std::unexpected(err);
  }
  // Fills the register's whole width with zeros first, so a short text also clears the rest of a
  // longer one: "AB" in four characters is written as 41 42 00 00. Reading strips those zeros
  // again.
  std::vector<std::uint8_t> d(2 * static_cast<std::size_t>(reg.type.register_count()), 0);
  std::copy(text.begin(), text.end(), d.begin());
  return place_words(d, reg.order);
}

// Replaces the whole list of names; the index in it is the bit number.
MapRegister with_bits(MapRegister reg, const std::vector<std::string>& names) {
  reg.extras.edit().bits = names;
  return reg;
}

MapRegister with_enum(MapRegister reg, const std::vector<std::pair<std::int64_t, std::string>>& labels) {
  auto& enum_labels = reg.extras.edit().enum_labels;
  // Old labels are dropped first. If a value occurs twice in the new list, the later label wins.
  enum_labels.clear();
  for (const auto& [value, label] : labels) enum_labels[value] = label;
  return reg;
}

}  // namespace mb
