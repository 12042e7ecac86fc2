// Fuzz harness: arbitrary bytes as MBAP and RTU frames through the dissector, the frame and
// PDU decoders and the pasted-hex parser. The dissector must keep every row's range ordered
// and every row that covers bytes inside the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "mb/decoder.hpp"
#include "mb/frame.hpp"
#include "mb/pdu.hpp"

namespace {

void check_rows(const std::vector<mb::FrameField>& rows, std::size_t size) {
  for (const auto& row : rows) {
    if (row.start > row.end) std::abort();
    if (row.start < row.end && row.end > size) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // A request the frame might answer, taken from the first bytes.
  mb::ModbusRequest request = mb::ModbusRequest::read(mb::RequestKind::ReadHoldingRegisters, 0, 1);
  if (size >= 4) {
    const auto kind = static_cast<mb::RequestKind>(bytes[0] & 7);
    const auto address = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
    switch (kind) {
      case mb::RequestKind::WriteSingleCoil: request = mb::ModbusRequest::write_single_coil(address, bytes[3] & 1); break;
      case mb::RequestKind::WriteSingleRegister: request = mb::ModbusRequest::write_single_register(address, bytes[3]); break;
      case mb::RequestKind::WriteMultipleCoils:
        request = mb::ModbusRequest::write_multiple_coils(address, std::vector<bool>(bytes[3] % 40, true));
        break;
      case mb::RequestKind::WriteMultipleRegisters:
        request = mb::ModbusRequest::write_multiple_registers(address, std::vector<std::uint16_t>(bytes[3] % 20, 1));
        break;
      default: request = mb::ModbusRequest::read(kind, address, bytes[3]); break;
    }
  }
  check_rows(mb::dissect_mbap_frame(bytes, nullptr), size);
  check_rows(mb::dissect_mbap_frame(bytes, &request), size);
  check_rows(mb::dissect_rtu_frame(bytes, nullptr), size);
  check_rows(mb::dissect_rtu_frame(bytes, &request), size);
  for (std::size_t p : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    mb::FrameDissection d(bytes);
    mb::dissect_frame(d, p, size, &request);
    check_rows(d.fields, size);
  }

  (void)mb::decode_rtu_frame(bytes);
  (void)mb::decode_mbap_frame(bytes);
  if (auto decoded = mb::decode_request_pdu(bytes)) {
    // A request that decodes encodes to bytes that decode to the same request (the padding
    // bits of a coil write may differ).
    const auto again = mb::decode_request_pdu(mb::request_pdu(*decoded));
    if (!again || !(*again == *decoded)) std::abort();
    (void)mb::request_short_label(*decoded);
  }
  const auto check = mb::check_reply_pdu(request, bytes);
  (void)mb::outcome_text(check.outcome, 1000);
  (void)mb::reply_debug(check.reply);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = mb::parse_hex_frame_text(text)) {
    const auto again = mb::parse_hex_frame_text(mb::hex_pairs_text(*parsed));
    if (!again || *again != *parsed) std::abort();
  }
  return 0;
}
