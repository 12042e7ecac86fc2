#pragma once
// Judging a finished write: whether the value read back matches the one written, and the
// report, history entry and notice an answer gives.
#include <cstdint>

#include "opc/engine/shared.hpp"
#include "views/node/write_call_state.hpp"

namespace opc::ui {

// Equal values; else two scalars equal as numbers; else two arrays whose elements match in
// order (element type and dimensions left aside).
bool written_value_matches(const VariantValue& written, const VariantValue& read_back);

struct WriteOutcome {
  Report report;
  WriteHistoryEntry entry;
  FrontEndNotice notice;
};
// The engine's answer to the record's write, taken `elapsed_ms` after posting at `now_ms`.
WriteOutcome judge_write(const WriteRecord& record, const RequestOutcome& answer, std::uint64_t elapsed_ms,
                         std::uint64_t now_ms);
// The write's session ended before the answer came: nobody can tell what the node holds.
WriteOutcome write_session_ended(const WriteRecord& record, std::uint64_t now_ms);

inline constexpr std::string_view write_session_ended_text =
    "The session ended before the server answered; the node may or may not have been written.";

}  // namespace opc::ui
