// Checks of writes and hand-made requests before they are queued: the refusals and the requests
// they become.
#include "mb/engine/requests.hpp"

#include <fmt/format.h>

#include "mb/value.hpp"
#include "mb/write.hpp"
#include "task.hpp"

namespace mb::engine {

namespace {
// The returned pointer points into the caller's vector, so it holds only while that vector is
// neither changed nor destroyed. When two entries share a unit the first one wins, and null means
// that no entry has it.
const DevicePoll* first_poll_of(const std::vector<DevicePoll>& polls, std::uint8_t unit) {
  for (auto& p : polls)
    if (p.unit == unit) return &p;
  return nullptr;
}
}  // namespace

// The register is looked up before the policy is consulted because later refusals carry its
// address. An unknown register on a read-only connection is therefore reported as missing, with
// address 0, and not as read-only.
std::expected<CheckedWrite, Refusal> check_write_register(const std::vector<DevicePoll>& polls,
                                                          const RequestPolicy& policy, std::uint8_t unit,
                                                          std::uint64_t index,
                                                          const std::vector<std::uint16_t>& values) {
  const DevicePoll* p = first_poll_of(polls, unit);
  if (!p || !p->map || index >= p->map->registers.size())
    return std::unexpected(Refusal{fmt::format("unit {} has no register #{} (is its map loaded?)", unit, index), 0});
  const MapRegister& reg = p->map->registers[index];
  if (policy.read_only) return std::unexpected(Refusal{"read-only connection: writes are refused", reg.address});
  // The kind is tested beside the flag, so a map that marks a discrete input or an input register
  // as writable still gets a refusal.
  if (!reg.writable || reg.kind == RegisterKind::Discrete || reg.kind == RegisterKind::Input)
    return std::unexpected(Refusal{reg.name + " is not writable", reg.address});
  // A write to unit 0 reaches every device on the line: only with broadcast allowed.
  if (unit == 0 && !policy.allow_broadcast)
    return std::unexpected(Refusal{"unit 0 is broadcast: allow it in the connection first", reg.address});
  // A coil takes its state from the first word alone, any non-zero value meaning on. The emptiness
  // test must come first, as values[0] does not exist in an empty list; such a list gives off.
  if (reg.kind == RegisterKind::Coil)
    return CheckedWrite{ModbusRequest::write_single_coil(reg.address, !values.empty() && values[0] != 0), reg.address};
  std::uint16_t words = reg.type.register_count();
  // The count must match the type exactly: a two-word type given one word is refused instead of
  // being half written. This also guarantees that values[0] exists in the one-word case below.
  if (values.size() != words)
    return std::unexpected(
        Refusal{fmt::format("{} takes {} words, got {}", reg.name, words, values.size()), reg.address});
  if (words == 1) return CheckedWrite{ModbusRequest::write_single_register(reg.address, values[0]), reg.address};
  auto req = write_registers_request(reg.address, values);
  if (!req) return std::unexpected(Refusal{req.error().text(), reg.address});
  return CheckedWrite{*req, reg.address};
}

std::expected<ModbusRequest, std::string> check_read_request(std::uint8_t unit, const AdHocRead& read) {
  if (unit == 0) return std::unexpected(std::string("unit 0 is the broadcast address: nothing answers a read"));
  bool bits = read.kind == RegisterKind::Coil || read.kind == RegisterKind::Discrete;
  // Modbus allows 2000 bits or 125 registers in one read.
  std::uint16_t max = bits ? 2000 : 125;
  if (read.count < 1 || read.count > max) return std::unexpected(RequestError::quantity_error(max, read.count).text());
  // The sum is formed in 32 bits so that it cannot wrap. Start 65535 with count 1 gives 65536 and
  // passes, as it ends on the last address; count 2 gives 65537 and is refused.
  if (static_cast<std::uint32_t>(read.start) + read.count > 65536)
    return std::unexpected(RequestError::address_overflow(read.start, read.count).text());
  // Holding registers are the starting choice, which the switch keeps for any kind it does not
  // list.
  RequestKind k = RequestKind::ReadHoldingRegisters;
  switch (read.kind) {
    case RegisterKind::Coil: k = RequestKind::ReadCoils; break;
    case RegisterKind::Discrete: k = RequestKind::ReadDiscreteInputs; break;
    case RegisterKind::Input: k = RequestKind::ReadInputRegisters; break;
    default: break;
  }
  return ModbusRequest::read(k, read.start, read.count);
}

// The shape of the write is judged before the policy, so an oversized write on a read-only
// connection is told about its size. The request is built along the way but handed out only after
// the policy checks at the end.
std::expected<ModbusRequest, std::string> check_write_request(const RequestPolicy& policy, std::uint8_t unit,
                                                              const AdHocWrite& w) {
  if (w.kind == RegisterKind::Discrete)
    return std::unexpected(std::string("Discrete input cannot be written"));
  if (w.kind == RegisterKind::Input)
    return std::unexpected(std::string("Input register cannot be written"));
  if (w.values.empty()) return std::unexpected(std::string("nothing to write"));
  ModbusRequest req;
  std::size_t n = w.values.size();
  if (w.kind == RegisterKind::Coil) {
    // 1968 coils still pass, and 1969 is the first count refused.
    if (n >= 1969) return std::unexpected(RequestError::quantity_error(1968, n).text());
    if (w.address + n > 65536) return std::unexpected(RequestError::address_overflow(w.address, n).text());
    if (n == 1)
      req = ModbusRequest::write_single_coil(w.address, w.values[0] != 0);
    else {
      // Each word becomes one coil state: 0, 5, 1 turn into off, on, on.
      std::vector<bool> on;
      for (auto v : w.values) on.push_back(v != 0);
      req = ModbusRequest::write_multiple_coils(w.address, std::move(on));
    }
  } else {
    if (n >= 124) return std::unexpected(RequestError::quantity_error(123, n).text());
    if (w.address + n > 65536) return std::unexpected(RequestError::address_overflow(w.address, n).text());
    req = n == 1 ? ModbusRequest::write_single_register(w.address, w.values[0])
                 : ModbusRequest::write_multiple_registers(w.address, w.values);
  }
  if (policy.read_only) return std::unexpected(std::string("read-only connection: writes are refused"));
  if (unit == 0 && !policy.allow_broadcast)
    return std::unexpected(std::string("unit 0 is broadcast: allow it in the connection first"));
  return req;
}

// All blocks pass or none is returned. On failure the caller gets one text per block in the order
// of the blocks, so texts and blocks can be matched by index.
std::expected<std::vector<ModbusRequest>, std::vector<std::string>> check_block_writes(
    const std::vector<DevicePoll>& polls, const RequestPolicy& policy, const std::vector<BlockWrite>& blocks) {
  if (policy.read_only)
    return std::unexpected(std::vector<std::string>(blocks.size(), "read-only connection: writes are refused"));
  std::vector<std::vector<std::string>> problems(blocks.size());
  bool any = false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Unit 0 is not looked up as a device: a broadcast block is checked against the map of the
    // first poll, if there is one. Without a poll or a map the preview gets an empty register
    // list.
    const DevicePoll* p = blocks[i].unit == 0 ? (polls.empty() ? nullptr : &polls[0]) : first_poll_of(polls, blocks[i].unit);
    static const std::vector<MapRegister> none;
    const auto& regs = p && p->map ? p->map->registers : none;
    // Blocks are previewed one at a time so that each error lands under its own block's index.
    auto checks = preview_write_blocks({WriteBlock{blocks[i].unit, blocks[i].start, blocks[i].values}}, regs,
                                       policy.allow_broadcast);
    for (auto& c : checks)
      for (auto& e : c.errors) problems[i].push_back(e.text());
    if (!problems[i].empty()) any = true;
  }
  // With three blocks of which only the second has errors, a and b, the texts are the "not sent"
  // sentence, "a; b", and the "not sent" sentence again.
  if (any) {
    std::vector<std::string> texts;
    for (auto& p : problems) {
      if (p.empty()) {
        texts.push_back("not sent: another block failed validation");
        continue;
      }
      std::string joined;
      for (std::size_t k = 0; k < p.size(); ++k) joined += (k ? "; " : "") + p[k];
      texts.push_back(joined);
    }
    return std::unexpected(texts);
  }
  std::vector<ModbusRequest> out;
  for (auto& b : blocks) {
    auto r = write_registers_request(b.start, b.values);
    // The one error is repeated for every block to keep a text per block, and the requests already
    // built are dropped.
    if (!r) return std::unexpected(std::vector<std::string>(blocks.size(), r.error().text()));
    out.push_back(*r);
  }
  return out;
}

}  // namespace mb::engine
