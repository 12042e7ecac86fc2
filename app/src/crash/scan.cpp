/*
 * Lists the crash reports of a folder and deletes the oldest beyond a limit. Pruning works from
 * the same list, so a file whose name does not parse as a report name is left alone.
 */
#include <algorithm>

#include <platform/report_file.hpp>

#include "app/crash.hpp"
#include "crash/utf8_text.hpp"

namespace korvel {

std::vector<CrashReportFile> scan_crash_reports(const std::filesystem::path& folder) {
  std::vector<CrashReportFile> reports;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be read counts as having no reports.
  if (ec) return reports;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!crash_detail::valid_utf8(name)) continue;
    std::uint64_t number = 0;
    if (!platform::parse_report_name(name.data(), name.size(), &number)) continue;
    reports.push_back({number, folder / name});
  }
  return reports;
}

void prune_crash_reports(const std::filesystem::path& folder, std::size_t keep) {
  std::vector<CrashReportFile> reports = scan_crash_reports(folder);
  if (reports.size() <= keep) return;
  std::sort(reports.begin(), reports.end(), [](const CrashReportFile& a, const CrashReportFile& b) {
    if (a.number != b.number) return a.number < b.number;
    return a.path < b.path;
  });
  // With 12 reports and keep 10, indexes 0 and 1 go, the two oldest. A failed removal does not
  // stop the rest.
  for (std::size_t i = 0; i + keep < reports.size(); ++i) {
    std::error_code ec;
    std::filesystem::remove(reports[i].path, ec);
  }
}

}  // namespace korvel
