#pragma once
// The work that finishes on a later frame and is polled without waiting: a CSV writer, a Read
// now of a subscription's items and a publishing-interval change. Each poll answers keep or
// done; a done poll has left its notice (the silent endings excepted).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"
#include "model/front_end_notice.hpp"
#include "module/file_jobs.hpp"
#include "module/channel.hpp"

namespace opc::ui {

enum class Poll : std::uint8_t { Keep, Done };

// The running writer of a CSV export.
using CsvWriter = Receiver<ItemsOutcome>;
// "Exported pumps.csv" / "1200 rows"; "The CSV file was not written" with the system's text, or
// "The writer stopped." when it ended without a word.
Poll poll_csv_writer(CsvWriter& writer, NoticeList& notices);

struct PendingRead {
  std::string connection;
  std::vector<std::uint32_t> handles;  // in request order
  std::chrono::steady_clock::time_point sent;
  RequestId request;
  std::uint32_t subscription = 0;
};

struct ReadNowRow {
  std::optional<VariantValue> value;
  std::int64_t source_ms = 0;  // the server timestamp when the source one is missing; 0 for neither
  std::int64_t server_ms = 0;
  std::uint32_t handle = 0;
  std::uint32_t status = 0;
  friend bool operator==(const ReadNowRow&, const ReadNowRow&) = default;
};
struct ReadNowResult {
  std::string connection;
  std::vector<ReadNowRow> rows;
  std::uint32_t subscription = 0;
};

// Rows for as many handles as values came back; "Read 2 values in 12 ms".
Poll poll_read_now(const PendingRead& pending, const EngineModel& engine, NoticeList& notices,
                   std::vector<ReadNowResult>& results);

// What tells engine errors reported after a command from the earlier ones: the time of the
// newest event when it was posted (none when there was none).
struct ErrorMark {
  std::optional<std::chrono::steady_clock::time_point> newest;
};
ErrorMark error_mark(const EngineModel& engine);

struct PendingModify {
  std::string name;
  double requested = 0;  // ms
  ErrorMark mark;
  ConnId connection;
  SubId subscription;
};

// "Publishing interval 250 ms" once the engine has applied it; "<name> keeps its interval" on a
// newer error of this connection; silent when the subscription has gone.
Poll poll_modify_subscription(const PendingModify& pending, const EngineModel& engine, NoticeList& notices);

// Polls each entry, keeping those that answered keep, in their order.
template <class T, class F>
void poll_all(std::vector<T>& pending, F&& poll) {
  std::vector<T> kept;
  for (auto& entry : pending) {
    if (poll(entry) == Poll::Keep) kept.push_back(std::move(entry));
  }
  pending = std::move(kept);
}

}  // namespace opc::ui
