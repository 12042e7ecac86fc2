// The value write preview: parse, map limits, write check, encoding, request and frame, in that
// order, the first failing step giving the sentence.
#include "views/device/write/value_preview.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utf8.h>

#include "korv/text/decimal.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "mb/frame.hpp"
#include "mb/pdu.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

std::int64_t raw_of(const MapRegister& reg, const std::vector<std::uint16_t>& words) {
  const DecodedValue d = decode_register_value(words, reg.type, reg.order);
  switch (d.kind) {
    case DecodedValue::Kind::Signed: return d.i;
    case DecodedValue::Kind::Unsigned: return d.u < (1ULL << 63) ? static_cast<std::int64_t>(d.u) : 0;
    case DecodedValue::Kind::Float:
      if (reg.type.kind == DataTypeKind::F64) return std::bit_cast<std::int64_t>(d.f);
      return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(static_cast<float>(d.f)));
    case DecodedValue::Kind::Bits: return d.bits;
    case DecodedValue::Kind::Text: return 0;
  }
  return 0;
}

// The register's writability and the unit, the sentence of the first that fails.
std::optional<std::string> write_check(const MapRegister& reg, std::uint8_t unit) {
  if (!reg.writable || reg.kind == RegisterKind::Discrete || reg.kind == RegisterKind::Input) {
    return capitalize_first(fmt::format("{} is not writable", reg.name));
  }
  if (unit > 247) return capitalize_first(fmt::format("unit {} is outside 0..=247", unit));
  return std::nullopt;
}

using Encoded = std::expected<std::vector<std::uint16_t>, EncodeError>;

// The words of a text that is a whole number (an optional sign and digits), encoded from its
// digits; none for any other text.
std::optional<Encoded> encode_typed_integer(const MapRegister& reg, std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    // Past every 64-bit type: refused with the digits as typed.
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    // The type's range from the largest magnitude there is (a uint64 takes it: its own).
    auto refused = encode_register_integer(reg, negative, ~0ULL);
    EncodeError e;
    if (!refused) e = refused.error();
    e.kind = EncodeError::Kind::OutOfRange;
    e.type = reg.type;
    e.raw_text = fmt::format("{}{}", negative ? "-" : "", text);
    return Encoded(std::unexpect, std::move(e));
  }
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return encode_register_integer(reg, negative, magnitude);
}

ValuePreviewResult preview_of_words(const MapRegister& reg, std::uint8_t unit, std::vector<std::uint16_t> words,
                                    double value);

// A text register takes the text itself, trimmed of white space at its ends.
ValuePreviewResult preview_text_write(const MapRegister& reg, std::uint8_t unit, std::string_view text) {
  // A blank text is refused as a blank number is (the editor shows no sentence for it).
  const std::string_view trimmed = korv::text::trim_white_space(text);
  if (trimmed.empty()) return std::unexpected(std::string("Not a number"));
  if (auto refused = write_check(reg, unit)) return std::unexpected(std::move(*refused));
  auto words = encode_register_text(reg, trimmed);
  if (!words) return std::unexpected(capitalize_first(words.error().text()));
  return preview_of_words(reg, unit, std::move(*words), 0);
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  if (korv::text::is_special_float_word(text)) {
    const bool minus = !text.empty() && text[0] == '-';
    const std::string lower = korv::text::ascii_lower(text);
    if (lower.find("nan") != std::string::npos) return std::nan("");
    return minus ? -INFINITY : INFINITY;
  }
  if (!korv::text::is_decimal_number(text)) return std::nullopt;
  if (text[0] == '+') text.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (end != text.data() + text.size()) return std::nullopt;
  // Out of range reads as the infinity it overflows to, which the caller refuses.
  if (ec == std::errc::result_out_of_range) return text[0] == '-' ? -INFINITY : INFINITY;
  if (ec != std::errc{}) return std::nullopt;
  return v;
}

std::vector<std::uint8_t> sent_request_bytes(const ValueWritePreview& preview, bool mbap) {
  if (!mbap || preview.frame.size() < 3) return preview.frame;
  // The RTU frame is the unit, the PDU and two CRC bytes.
  const std::span<const std::uint8_t> pdu(preview.frame.data() + 1, preview.frame.size() - 3);
  return mbap_frame_with_pdu(0, preview.frame[0], pdu);
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  const std::string_view first = text.substr(0, static_cast<std::size_t>(i));
  if (c < 0) return std::string(text);
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(first.size()) + 4);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(first.data(), static_cast<std::int32_t>(first.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  out.append(text.substr(first.size()));
  return out;
}

ValuePreviewResult preview_value_write(const MapRegister& reg, std::uint8_t unit, std::string_view text) {
  if (reg.type.kind == DataTypeKind::Ascii && !is_bit_table(reg.kind)) return preview_text_write(reg, unit, text);
  std::string cleaned;
  for (const char c : korv::text::trim_white_space(text)) {
    if (c != ',') cleaned.push_back(c);
  }
  const auto parsed = parse_decimal(cleaned);
  if (!parsed || !std::isfinite(*parsed)) return std::unexpected(std::string("Not a number"));
  const double value = *parsed;

  const std::string unit_suffix = reg.unit.empty() ? std::string() : " " + reg.unit;
  const double tolerance = (1 + std::fabs(value)) * 1e-9;
  if (reg.min && value < *reg.min - tolerance) {
    return std::unexpected(fmt::format("Below the map minimum {}{}", korv::text::shortest_decimal(*reg.min), unit_suffix));
  }
  if (reg.max && value > *reg.max + tolerance) {
    return std::unexpected(fmt::format("Above the map maximum {}{}", korv::text::shortest_decimal(*reg.max), unit_suffix));
  }
  if (auto refused = write_check(reg, unit)) return std::unexpected(std::move(*refused));

  // An integer typed for an integer register is its raw value exactly; a double would round
  // anything past 2^53.
  auto words = reg.kind != RegisterKind::Coil && takes_exact_integers(reg) ? encode_typed_integer(reg, cleaned)
                                                                           : std::nullopt;
  if (!words) words = encode_register_value(reg, value);
  if (!*words) return std::unexpected(capitalize_first(words->error().text()));
  return preview_of_words(reg, unit, std::move(**words), value);
}

namespace {

ValuePreviewResult preview_of_words(const MapRegister& reg, std::uint8_t unit, std::vector<std::uint16_t> words,
                                    double value) {
  ModbusRequest request;
  if (reg.kind == RegisterKind::Coil) {
    request = ModbusRequest::write_single_coil(reg.address, !words.empty() && words[0] != 0);
  } else if (words.size() == 1) {
    request = ModbusRequest::write_single_register(reg.address, words[0]);
  } else {
    request = ModbusRequest::write_multiple_registers(reg.address, words);
  }
  ValueWritePreview preview;
  preview.raw = raw_of(reg, words);
  preview.frame = encode_rtu_frame(unit, request);
  preview.function_code = request.function();
  preview.value = value;
  preview.words = std::move(words);
  return preview;
}

}  // namespace

}  // namespace mb::ui
