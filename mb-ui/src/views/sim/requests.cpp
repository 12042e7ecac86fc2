/*
 * Lists the simulator's logged requests and fills the grid cells that show them. Positions into
 * the frame log are cached per generation, and a cell goes from its row through that cache to the
 * log entry, then to a text and colour by column. The summary first works out the framing from the
 * bytes, since the decoder needs the unit and whether an MBAP header is present.
 */
#include "views/sim/requests.hpp"

#include <fmt/format.h>

#include "korv/crc16.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/fmt.hpp"
#include "vantry/kit_fonts.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

constexpr vantry::IconText ok_glyph = vantry::icon_glyph("check-circle-2");
constexpr vantry::IconText exception_glyph = vantry::icon_glyph("alert-triangle");
constexpr vantry::IconText error_glyph = vantry::icon_glyph("circle-x");

// Ok and exception return with their own glyph; the three failures break out of the switch to
// share the danger glyph set below it.
void result_cell(const ExchangeOutcome& outcome, GridCell& cell) {
  cell.font = CellFont::Proportional;
  switch (outcome.kind) {
    case ExchangeOutcome::Kind::Ok:
      cell.text = "ok";
      cell.icon = ok_glyph.view();
      cell.icon_colour = Role::success;
      return;
    case ExchangeOutcome::Kind::Exception:
      cell.text = fmt::format("exception {:02}", outcome.exception);
      cell.icon = exception_glyph.view();
      cell.icon_colour = Role::warning;
      return;
    case ExchangeOutcome::Kind::NoReply: cell.text = "silence"; break;
    case ExchangeOutcome::Kind::CrcMismatch: cell.text = "bad CRC"; break;
    case ExchangeOutcome::Kind::Failed: cell.text = outcome.failure; break;
  }
  cell.icon = error_glyph.view();
  cell.icon_colour = Role::danger;
}

}  // namespace

// The valid flag makes the first call walk the log even when the generation is 0, which equals the
// field's default. The generation must change whenever the log does, or the cached positions point
// at the wrong entries. The returned reference is into the index and its content is replaced by
// the next rebuild.
const std::vector<std::size_t>& sim_request_positions(SimRequestIndex& index, const std::deque<engine::FrameLogEntry>& log,
                                                      std::uint64_t generation) {
  if (index.valid && index.generation == generation) return index.positions;
  index.valid = true;
  index.generation = generation;
  index.positions.clear();
  // Counts down without wrapping the unsigned index: a log of 3 visits 2, 1, 0, an empty one
  // nothing.
  for (std::size_t i = log.size(); i-- > 0;) {
    if (log[i].origin == engine::origin_simulator) index.positions.push_back(i);
  }
  return index.positions;
}

// The order must match SimRequestColumn, because a cell's column number is cast to that enum.
std::array<SimRequestColumnSpec, sim_request_column_count> sim_request_columns(float available_width) {
  std::array<SimRequestColumnSpec, sim_request_column_count> columns{{
      {"time", 124, false, false, {}},
      {"unit", 52, true, false, {}},
      {"FC", 52, false, false, {}},
      {"summary", 200, false, false, {}},
      {"request", 200, false, true, "hex"},
      {"response", 200, false, true, "hex"},
      {"result", 130, false, false, {}},
  }};
  share_spare_width(columns, available_width);
  return columns;
}

// The CRC travels low byte first: 01 03 00 00 00 01 ends in 84 0A for a CRC of 0x0A84. Without a
// match, the header's length must equal the bytes after the first six: a 12-byte request carrying
// length 6 takes its unit from byte 6.
RequestFraming classify_request(std::span<const std::uint8_t> r) {
  if (r.size() >= 4) {
    const std::uint16_t crc = korv::crc16_modbus(r.first(r.size() - 2));
    if (r[r.size() - 2] == (crc & 0xFF) && r[r.size() - 1] == (crc >> 8)) return RequestFraming{false, r[0]};
  }
  const bool header = r.size() >= 8 && r[2] == 0 && r[3] == 0 &&
                      static_cast<std::size_t>((r[4] << 8) | r[5]) == r.size() - 6;
  return RequestFraming{true, header ? r[6] : std::uint8_t{0}};
}

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes) { frame_hex_text(bytes, out); }

void sim_request_cell_text(const SimRequestLog& log, GridCell& cell) {
  // A row or position past the end leaves the cell as it came.
  if (!log.log || cell.row >= log.positions.size() || log.positions[cell.row] >= log.log->size()) return;
  const engine::FrameLogEntry& entry = (*log.log)[log.positions[cell.row]];
  switch (static_cast<SimRequestColumn>(cell.column)) {
    case SimRequestColumn::Time:
      push_time_of_day(entry.sent_us, log.time_offset_us, cell.text);
      cell.text_colour = Role::value4;
      break;
    case SimRequestColumn::Unit:
      cell.text = fmt::format("{}", entry.unit);
      cell.text_colour = Role::value2;
      break;
    case SimRequestColumn::Function:
      cell.text = fmt::format("{:02}", entry.function);
      cell.text_colour = Role::value3;
      break;
    case SimRequestColumn::Summary: {
      const RequestFraming framing = classify_request(entry.request);
      frame_summary(entry.request, framing.unit, framing.mbap, log.notation, log.map, cell.text);
      cell.font = CellFont::Proportional;
      break;
    }
    case SimRequestColumn::Request:
      append_hex_bytes(cell.text, entry.request);
      cell.text_colour = Role::text_muted;
      break;
    case SimRequestColumn::Response:
      if (entry.reply) {
        append_hex_bytes(cell.text, *entry.reply);
        cell.text_colour = Role::text_muted;
      } else {
        cell.text = "(no reply)";
        cell.text_colour = Role::text_faint;
        cell.font = CellFont::Proportional;
      }
      break;
    case SimRequestColumn::Result: result_cell(entry.outcome, cell); break;
  }
}

}  // namespace mb::ui
