// The inspector's model: writability, texts, the notation rows, the session's writes and the
// coil switch.
#include "views/device/details/register_details.hpp"

#include "views/common/shared.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/ops.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {

namespace {

void push_hex_words(std::string& out, const std::vector<std::uint16_t>& words) {
  for (const auto w : words) fmt::format_to(std::back_inserter(out), "{:04X}", w);
}

bool table_function(RegisterKind kind, std::uint8_t function) {
  if (kind == RegisterKind::Coil || kind == RegisterKind::Discrete) return function == 5 || function == 15;
  return function == 6 || function == 16;
}

}  // namespace

bool register_writable_here(const engine::ConnectionProfile& profile, const MapRegister& reg) {
  return !profile.read_only && profile.transport.kind != engine::TransportProfile::Kind::Simulator && reg.writable;
}

std::string_view inspector_title(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "Coil";
    case RegisterKind::Discrete: return "Discrete input";
    default: return "Register";
  }
}

std::string inspector_footer_hint(RegisterKind kind, bool writable) {
  if (writable) return "Double-click the value to write";
  return fmt::format("Read with FC{:02}", table_read_function(kind));
}

std::string bit_read_function_text(RegisterKind kind) {
  return fmt::format("FC{:02} {}, packed 8 per byte, LSB first", table_read_function(kind),
                     kind == RegisterKind::Coil ? "Read coils" : "Read discrete inputs");
}

std::array<NotationRow, 4> address_notation_rows(std::uint16_t address, RegisterKind kind, std::size_t count,
                                                 AddressNotation notation) {
  const std::uint16_t last = static_cast<std::uint16_t>(std::min<std::size_t>(address + (count == 0 ? 0 : count - 1), 65535));
  const auto text = [&](AddressNotation n) {
    std::string out = format_register_address(address, kind, n);
    if (count > 1) out += "–" + format_register_address(last, kind, n);
    return out;
  };
  const int chosen = std::min<int>(static_cast<int>(notation), 2);
  std::array<NotationRow, 4> rows = {
      NotationRow{"Protocol (0-based)", text(AddressNotation::Protocol), "wire", chosen == 0},
      NotationRow{"1-based", text(AddressNotation::OneBased), "manuals", chosen == 1},
      NotationRow{"4xxxx", text(AddressNotation::Modicon), "Modicon", chosen == 2},
      NotationRow{"Hex (wire)", fmt::format("0x{:04X}", address), "PDU", false},
  };
  return rows;
}

std::vector<WriteListRow> register_write_rows(const engine::ConnectionState& connection, std::uint8_t unit,
                                              std::uint16_t address, RegisterKind kind, std::int64_t clock_offset_us) {
  std::vector<WriteListRow> rows;
  for (auto it = connection.write_log.rbegin(); it != connection.write_log.rend() && rows.size() < 4; ++it) {
    if (it->unit != unit || it->address != address || !table_function(kind, it->function)) continue;
    WriteListRow row;
    // The whole milliseconds of the entry's own time: the same text in every frame.
    std::string time;
    push_time_of_day(it->time_us, clock_offset_us, time);
    row.time = time.substr(0, 8);
    row.words = "0x";
    push_hex_words(row.words, it->values);
    switch (it->result.kind) {
      case engine::WriteResult::Kind::Pending:
        row.outcome = WriteListRow::Outcome::Pending;
        row.outcome_text = " · pending";
        break;
      case engine::WriteResult::Kind::Failed:
        row.outcome = WriteListRow::Outcome::Failed;
        row.outcome_text = " · failed: " + it->result.text;
        break;
      case engine::WriteResult::Kind::Ok:
        if (!it->result.readback) {
          row.outcome = WriteListRow::Outcome::Written;
          row.outcome_text = " · written";
        } else {
          row.outcome = WriteListRow::Outcome::ReadBack;
          row.outcome_text = " · read back 0x";
          push_hex_words(row.outcome_text, *it->result.readback);
          row.matches = *it->result.readback == it->values;
          row.verdict = row.matches ? " matches" : " diverges";
        }
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

CoilWriteStatus coil_write_status_text(const WriteRequestResult& outcome, std::uint8_t unit) {
  CoilWriteStatus s;
  switch (outcome.kind) {
    case WriteRequestResult::Kind::None:
    case WriteRequestResult::Kind::Pending: s.text = fmt::format("Sending FC05 to unit {}…", unit); break;
    case WriteRequestResult::Kind::Done:
      s.finished = true;
      s.text = fmt::format("Unit {} echoed the request · {} ms", unit, outcome.ms);
      if (outcome.readback && !outcome.readback->empty()) s.text += (*outcome.readback)[0] != 0 ? " · read back ON" : " · read back OFF";
      break;
    case WriteRequestResult::Kind::Failed:
      s.finished = true;
      s.failed = true;
      s.text = fmt::format("Write failed: {}", outcome.text);
      break;
  }
  return s;
}

bool coil_switch_busy(const std::optional<CoilWrite>& coil_write, std::uint64_t register_index,
                      const engine::ConnectionState& connection) {
  if (!coil_write || coil_write->register_index != register_index) return false;
  return cached_write_result(connection, coil_write->request_id).kind == WriteRequestResult::Kind::Pending;
}

std::optional<korv::request::Notice> coil_switch_report(std::optional<CoilWrite>& coil_write,
                                                        std::uint64_t register_index, const MapRegister& reg,
                                                        const engine::ConnectionState& connection, std::uint8_t unit) {
  if (!coil_write || coil_write->register_index != register_index || !coil_write->awaiting) return std::nullopt;
  const CoilWriteStatus status = coil_write_status_text(cached_write_result(connection, coil_write->request_id), unit);
  if (!status.finished) return std::nullopt;
  coil_write->awaiting = false;
  const char* state = coil_write->value ? "ON" : "OFF";
  if (status.failed) {
    return ops_notice(fmt::format("{} not switched {}", reg.name, state), fmt::format("FC05 to unit {}", unit),
                      MB_GLYPH("circle-x"));
  }
  return ops_notice(fmt::format("{} → {}", reg.name, state), fmt::format("FC05 to unit {}", unit),
                    MB_GLYPH("check-circle-2"));
}

engine::cmd::WriteMapRegister start_coil_switch(std::optional<CoilWrite>& coil_write, std::uint64_t& write_counter,
                                                const std::string& connection, std::uint8_t unit,
                                                std::uint64_t register_index, bool on) {
  const std::uint64_t id = ++write_counter;
  coil_write = CoilWrite{register_index, id, on, true};
  return engine::cmd::WriteMapRegister{connection, unit, register_index, id, {static_cast<std::uint16_t>(on ? 1 : 0)}};
}

}  // namespace mb::ui
