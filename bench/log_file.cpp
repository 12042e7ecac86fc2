// Log file throughput: our LogFile against spdlog's rotating file sink, with the same line
// format, the same 1 MiB limit and one older file. Each side formats every line with the
// current time into a buffer it reuses and appends it to its file's buffer, which is written
// out when full and at the end (spdlog's FILE buffer and flush, our LogFile::append and
// flush). Prints our lines per second divided by spdlog's, the last line `ratio R`.
//
//   log_file_bench [--smoke] [--lines N] [--rounds R]
// --rounds: how many times each side runs, in turn (5); each one's fastest round counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "korv/log.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t line_bytes = 160;
constexpr std::size_t limit = 1048576;
constexpr std::string_view target = "korvel::bench";

// Our level column as an spdlog pattern flag.
class LevelColumn final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view column;
    switch (msg.level) {
      case spdlog::level::trace: column = "TRACE"; break;
      case spdlog::level::debug: column = "DEBUG"; break;
      case spdlog::level::info: column = " INFO"; break;
      case spdlog::level::warn: column = " WARN"; break;
      default: column = "ERROR"; break;
    }
    dest.append(column.data(), column.data() + column.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelColumn>(); }
};

class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / "korvel-bench-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string last_line(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() < 2 || text.back() != '\n') return {};
  std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// "YYYY-MM-DDTHH:MM:SS.ffffffZ  WARN korvel::bench: mmm...\n", 160 bytes.
bool line_ok(const std::string& line, const char* who) {
  constexpr std::string_view time_shape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  constexpr std::string_view rest = "  WARN korvel::bench: ";
  bool ok = line.size() == line_bytes && line.back() == '\n';
  for (std::size_t i = 0; ok && i < time_shape.size(); ++i)
    ok = time_shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == time_shape[i];
  ok = ok && line.compare(time_shape.size(), rest.size(), rest) == 0;
  ok = ok && line.find_first_not_of('m', time_shape.size() + rest.size()) == line.size() - 1;
  if (!ok) std::fprintf(stderr, "%s wrote an unexpected line (%zu bytes): %s", who, line.size(), line.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t lines = 1000000;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      lines = 20000;
      rounds = 1;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
      lines = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--lines N] [--rounds R]\n", argv[0]);
      return 2;
    }
  }
  if (lines == 0) lines = 1;

  ScratchDir dir;
  if (dir.path().empty()) {
    std::fprintf(stderr, "cannot make a scratch folder\n");
    return 1;
  }

  // The message that makes a whole line exactly 160 bytes.
  const auto when = std::chrono::system_clock::now();
  const std::size_t frame = korv::format_log_line(when, korv::Level::warn, target, "", {}).size();
  const std::string message(line_bytes - frame, 'm');

  // Rounds of each side in turn, each keeping its fastest, so a burst of other work on the
  // machine lands on both alike.
  const fs::path ours_path = dir.path() / "ours" / "korvel.log";
  const fs::path theirs_path = dir.path() / "spdlog" / "korvel.log";
  double ours_rate = 0, theirs_rate = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      korv::LogFile file(ours_path, limit);
      const korv::LogFilter filter = korv::LogFilter::default_filter();
      std::size_t failed = 0;
      std::string line;
      const auto start = Clock::now();
      for (std::size_t i = 0; i < lines; ++i) {
        if (!filter.enabled(korv::Level::warn, target)) continue;
        line.clear();
        korv::append_log_line(line, std::chrono::system_clock::now(), korv::Level::warn, target, message, {});
        if (!file.append(line)) ++failed;
      }
      if (!file.flush()) ++failed;
      const std::chrono::duration<double> took = Clock::now() - start;
      ours_rate = std::max(ours_rate, static_cast<double>(lines) / took.count());
      if (failed > 0) {
        std::fprintf(stderr, "LogFile failed %zu lines\n", failed);
        return 1;
      }
    }
    {
      auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(theirs_path.string(), limit, 1);
      spdlog::logger logger(std::string(target), sink);
      auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
      formatter->add_flag<LevelColumn>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %n: %v");
      logger.set_formatter(std::move(formatter));
      logger.set_level(spdlog::level::warn);
      const auto start = Clock::now();
      for (std::size_t i = 0; i < lines; ++i) logger.warn(std::string_view(message));
      logger.flush();
      const std::chrono::duration<double> took = Clock::now() - start;
      theirs_rate = std::max(theirs_rate, static_cast<double>(lines) / took.count());
    }
  }

  bool ok = line_ok(last_line(ours_path), "LogFile");
  ok = line_ok(last_line(theirs_path), "spdlog") && ok;
  std::error_code ec;
  if (fs::file_size(ours_path, ec) > limit) {
    std::fprintf(stderr, "LogFile grew past its limit\n");
    ok = false;
  }

  std::printf("lines: %zu of %zu bytes, rotating at %zu bytes with one older file; the fastest of %d rounds each\n", lines,
              line_bytes, limit, rounds);
  std::printf("LogFile: %.0f lines/s\n", ours_rate);
  std::printf("spdlog rotating_file_sink_mt: %.0f lines/s\n", theirs_rate);
  std::printf("LogFile / spdlog: %.3f (goal: at least 1.5)\n", ours_rate / theirs_rate);
  std::printf("ratio %.3f\n", ours_rate / theirs_rate);
  return ok ? 0 : 1;
}
