/*
 * Checks without waiting whether a started job has ended and turns its end into a notice. The CSV
 * poll takes its outcome from the writer's channel, while the read and the interval change look
 * theirs up in the engine model. A mark from error_mark belongs to the moment a change is posted,
 * because poll_modify_subscription later compares event times with it.
 */
#include "model/job_polls.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/outcomes.hpp"
#include "model/flow_engine.hpp"
#include "actions/pages.hpp"

namespace opc::ui {
namespace {

std::string file_name_text(const std::filesystem::path& path) {
  // A path without a last part, such as one ending in a slash, is shown whole.
  const std::string name = path.filename().string();
  return korv::text::sanitize_utf8(name.empty() ? path.string() : name);
}

std::uint32_t whole_ms(double ms) {
  // The negated test also sends NaN to 0. The upper bound below keeps the cast within 32 bits,
  // where a larger double would be undefined.
  if (!(ms > 0)) return 0;
  const double r = std::round(ms);
  return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

}  // namespace

Poll poll_csv_writer(CsvWriter& writer, NoticeList& notices) {
  auto outcome = writer.try_pop();
  if (!outcome) {
    if (!writer.ended()) return Poll::Keep;
    notices.push_back({"The CSV file was not written", "The writer stopped.", "alert-triangle"});
    return Poll::Done;
  }
  if (auto* failed = std::get_if<std::string>(&*outcome)) {
    notices.push_back({"The CSV file was not written", *failed, "alert-triangle"});
  } else {
    const auto& written = std::get<ItemsWritten>(*outcome);
    notices.push_back({"Exported " + file_name_text(written.path), fmt::format("{} rows", written.count), "download"});
  }
  return Poll::Done;
}

Poll poll_read_now(const PendingRead& pending, const EngineModel& engine, NoticeList& notices,
                   std::vector<ReadNowResult>& results) {
  auto it = engine.results.find(pending.request);
  if (it == engine.results.end()) return Poll::Keep;
  const ResultEntry& entry = it->second;
  if (auto error = outcome_error(entry.outcome)) {
    notices.push_back({"Read now failed", engine_error_text(*error), "alert-triangle"});
    return Poll::Done;
  }
  const auto* read = outcome_payload<ReadValues>(entry.outcome);
  // A successful reply without read values ends the wait with no notice.
  if (read == nullptr) return Poll::Done;
  // Values and handles are paired by position: 3 values for 5 handles give 3 rows, and the notice
  // counts 3.
  const std::size_t n = std::min(read->values.size(), pending.handles.size());
  ReadNowResult result{pending.connection, {}, pending.subscription};
  result.rows.reserve(n);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DataValue& dv = read->values[i].value;
    ReadNowRow row;
    row.value = dv.value;
    row.server_ms = dv.server_timestamp ? unix_ms_of_ticks(*dv.server_timestamp) : 0;
    row.source_ms = dv.source_timestamp ? unix_ms_of_ticks(*dv.source_timestamp) : row.server_ms;
    row.handle = pending.handles[i];
    // An absent status means Good in OPC UA, whose code is 0.
    row.status = dv.status.value_or(0);
    // The top bit marks a Bad status; an Uncertain one has only the bit below it and is not
    // counted.
    if (row.status & 0x80000000u) ++bad;
    result.rows.push_back(std::move(row));
  }
  // Measured up to the engine's own time for the result, so a late poll does not lengthen it.
  const std::uint64_t elapsed = elapsed_ms(pending.sent, entry.when.at);
  notices.push_back({fmt::format("Read {} values in {} ms", n, elapsed),
                     bad == 0 ? std::string("One Read, MaxAge 0, TimestampsToReturn Both")
                              : fmt::format("{} of them Bad; the grid shows their status", bad),
                     "refresh-cw"});
  results.push_back(std::move(result));
  return Poll::Done;
}

ErrorMark error_mark(const EngineModel& engine) {
  ErrorMark mark;
  for (const EngineEvent& event : engine.events) {
    if (!mark.newest || event.when.at > *mark.newest) mark.newest = event.when.at;
  }
  return mark;
}

Poll poll_modify_subscription(const PendingModify& pending, const EngineModel& engine, NoticeList& notices) {
  const ConnectionRecord* connection = engine.find(pending.connection);
  const SubscriptionRecord* sub = connection != nullptr ? connection->find_subscription(pending.subscription) : nullptr;
  if (sub == nullptr) return Poll::Done;
  // The requested value shows that the record holds this change and not an older one. The
  // comparison is exact, so the pending value has to be the very number that was sent.
  if (sub->requested_publishing_ms == pending.requested && sub->revised_publishing_ms) {
    const double revised = *sub->revised_publishing_ms;
    const std::string r = interval_ms_text(whole_ms(pending.requested));
    const std::string v = interval_ms_text(whole_ms(revised));
    // Less than half a millisecond apart counts as granted: 250 against 250.3 gives the plain
    // notice, 250 against 500 the revised one.
    if (std::fabs(revised - pending.requested) < 0.5) {
      notices.push_back({"Publishing interval " + r, "ModifySubscription", "activity"});
    } else {
      notices.push_back(
          {"Publishing interval " + v, "requested " + r + ", the server revised it to " + v, "activity"});
    }
    return Poll::Done;
  }
  // Only an error of this connection reported after the command ends the wait; the newest wins.
  const EngineEvent* newest = nullptr;
  for (const EngineEvent& event : engine.events) {
    if (event.conn != pending.connection) continue;
    // An event at exactly the mark's time counts as an earlier one; without a mark, each event of
    // the connection qualifies.
    if (pending.mark.newest && !(event.when.at > *pending.mark.newest)) continue;
    // On equal times the event later in the list wins.
    if (newest == nullptr || !(event.when.at < newest->when.at)) newest = &event;
  }
  if (newest == nullptr) return Poll::Keep;
  notices.push_back(
      {pending.name + " keeps its interval", "ModifySubscription was refused: " + engine_error_text(newest->error), "alert-triangle"});
  return Poll::Done;
}

}  // namespace opc::ui
