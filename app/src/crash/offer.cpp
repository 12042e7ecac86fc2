/*
 * Finds the newest crash report not yet offered and makes the notice for it. Reports are compared
 * by number with the one stored in the crash folder's marker file. Once a report is chosen, the
 * marker moves up to the greatest number present, so one offer also settles the older reports.
 */
#include <fmt/format.h>
#include <korv/write_file.hpp>
#include <platform/home.hpp>

#include <fstream>
#include <sstream>

#include "app/crash.hpp"

namespace korvel {
namespace {

bool newer(const CrashReportFile& a, const CrashReportFile& b) {
  if (a.number != b.number) return a.number > b.number;
  // Equal numbers are settled by path, so the choice does not depend on the order in which the
  // folder is read.
  return a.path > b.path;
}

}  // namespace

// Anything but digits, apart from outer white space and one leading plus, reads as 0, which leaves
// every report numbered 1 or more unseen.
std::uint64_t parse_seen_marker(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: 18446744073709551615 still fits, while the same number ending in
    // 6 gives 0 instead of wrapping round.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<CrashOffer> offer_crash_report(const std::filesystem::path& data_folder, double gui_time,
                                             const std::optional<std::filesystem::path>& home) {
  const std::filesystem::path folder = data_folder / "crash";
  const std::filesystem::path marker = folder / "seen";

  std::uint64_t seen = 0;
  if (std::ifstream in(marker, std::ios::binary); in) {
    std::ostringstream text;
    text << in.rdbuf();
    seen = parse_seen_marker(text.str());
  }

  std::optional<CrashReportFile> chosen;
  for (auto& report : scan_crash_reports(folder)) {
    // With 5 seen and reports 4, 7 and 9, 4 is passed over and 9 is chosen; the marker then
    // becomes 9, so 7 is not offered later.
    if (report.number <= seen) continue;
    if (!chosen || newer(report, *chosen)) chosen = std::move(report);
  }
  if (!chosen) return std::nullopt;

  CrashOffer offer;
  offer.title = "Korvel closed unexpectedly";
  offer.detail = tilde_path(chosen->path, home);
  offer.time = gui_time;

  std::uint64_t greatest = 0;
  for (const auto& report : scan_crash_reports(folder)) greatest = std::max(greatest, report.number);
  // A failed write only means the same report is offered again next time.
  (void)korv::write_text_file(marker, fmt::format("{}", greatest), {.mode = std::nullopt, .create_parents = false});
  return offer;
}

std::optional<CrashOffer> offer_crash_report(const std::filesystem::path& data_folder, double gui_time) {
  std::optional<std::filesystem::path> home;
  if (auto text = platform::home_folder()) home = std::filesystem::path(*text);
  return offer_crash_report(data_folder, gui_time, home);
}

}  // namespace korvel
