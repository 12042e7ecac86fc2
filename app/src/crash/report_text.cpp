/*
 * Builds the text of a crash report, with helpers for whole seconds since the epoch and for
 * cutting a message at a character boundary. The home folder is replaced last, over the finished
 * text, so paths in the message, the location and the backtrace are all shortened.
 */
#include <korv/version.hpp>
#include <platform/report_file.hpp>

#include "app/crash.hpp"

namespace korvel {

std::int64_t crash_seconds(std::chrono::system_clock::time_point when) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  // Times before 1970 become 0, so the result can be turned into an unsigned number.
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string_view cut_to_chars(std::string_view text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // With limit 2, "aéb" is cut where b starts and keeps three bytes, so é is not split.
      if (chars == limit) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

std::string crash_report_text(std::string_view message, std::string_view location,
                              std::string_view thread, std::string_view backtrace,
                              std::int64_t seconds, const std::optional<std::string>& home) {
  char time_text[64];
  std::size_t time_size = platform::format_report_time(seconds, time_text, sizeof time_text);
  std::string text;
  text.reserve(256 + message.size() + backtrace.size());
  text += "Korvel crash report\n";
  text += "version: ";
  text += korv::version;
  text += "\ntime: ";
  text.append(time_text, time_size);
  text += "\nos: linux x86_64\nthread: ";
  text += thread;
  text += "\nlocation: ";
  text += location;
  text += "\nmessage: ";
  text += cut_to_chars(message, crash_message_limit);
  text += "\n\nbacktrace:\n";
  text += backtrace;
  text += '\n';

  // An empty home would match forever without moving on, and "/" would turn every slash into a
  // tilde.
  if (!home || home->size() <= 1) return text;
  std::string replaced;
  replaced.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(*home, from);
    if (at == std::string::npos) break;
    replaced.append(text, from, at - from);
    replaced += '~';
    // The search resumes after the match: with home /home/u, /home/u/a.cpp becomes ~/a.cpp.
    from = at + home->size();
  }
  replaced.append(text, from);
  return replaced;
}

}  // namespace korvel
