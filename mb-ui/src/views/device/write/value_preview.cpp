// The value write preview: parse, map limits, write check, encoding, request and frame, in that
// order, the first failing step giving the sentence.
#include "views/device/write/value_preview.hpp"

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
  if (!reg.writable || reg.kind == RegisterKind::Discrete || reg.kind == RegisterKind::Input) {
    return std::unexpected(capitalize_first(fmt::format("{} is not writable", reg.name)));
  }
  if (unit > 247) return std::unexpected(capitalize_first(fmt::format("unit {} is outside 0..=247", unit)));

  auto words = encode_register_value(reg, value);
  if (!words) return std::unexpected(capitalize_first(words.error().text()));

  ModbusRequest request;
  if (reg.kind == RegisterKind::Coil) {
    request = ModbusRequest::write_single_coil(reg.address, !words->empty() && (*words)[0] != 0);
  } else if (words->size() == 1) {
    request = ModbusRequest::write_single_register(reg.address, (*words)[0]);
  } else {
    request = ModbusRequest::write_multiple_registers(reg.address, *words);
  }
  ValueWritePreview preview;
  preview.raw = raw_of(reg, *words);
  preview.frame = encode_rtu_frame(unit, request);
  preview.function_code = request.function();
  preview.value = value;
  preview.words = std::move(*words);
  return preview;
}

}  // namespace mb::ui
