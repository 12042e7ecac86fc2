#pragma once
// The Modbus recordings as the shell's Recordings list shows them, the texts of counts and
// recording times, and the "Test connection" job of the TCP transports.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korv/records.hpp"
#include "module/one_shot.hpp"
#include "store/store.hpp"
#include "module/workers.hpp"

namespace mb::ui {

// "999 B", "1 KB" … "1000 KB", "1.0 MB": decimal units.
std::string size_text(std::uint64_t bytes);
// 1234567 gives "1,234,567".
std::string format_thousands(std::uint64_t n);
// "Oct 13, 14:23" and its source, "file name" (the name's time, taken as written) or "file
// time" (the earlier file's modified time, in local time); none without either.
std::optional<std::pair<std::string, std::string>> format_recording_time(const RecordingSummary& summary);
// The list entry of a recording of a saved connection; none for any other.
std::optional<korv::RecordingEntry> recording_entry(const RecordingSummary& summary, const ModbusStore& store);
// The list entries of the recordings of saved connections, in the summaries' order; those
// named in `failed` are marked failed.
std::vector<korv::RecordingEntry> recording_entries(const std::vector<RecordingSummary>& summaries,
                                                    const ModbusStore& store,
                                                    const std::set<std::string, std::less<>>& failed = {});

struct TcpTestResult {
  bool ok = false;
  std::string title;
  std::string detail;
};
struct TcpTestJob {
  OneShot<TcpTestResult>::Sender result;
  std::string host;
  std::uint16_t port = 502;
};
// Resolves the host, connects to each address in turn (1 s each), closes at once and sends one
// result: "Connected" with "<n> ms", "Could not resolve <host>", or "Could not connect to
// <host>:<port>" with the last error or "no address". Runs on its own thread ("mb-test-tcp").
void test_tcp_connection_worker(TcpTestJob job);

}  // namespace mb::ui
