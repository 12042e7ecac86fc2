#pragma once
// The line pass of the YAML-subset reader: splits the text into its significant lines.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/yaml/error.hpp"
#include "korv/yaml/progress.hpp"

namespace korv::yaml {

// One significant line.
struct YamlLine {
  std::string text;        // after the indentation, comment cut off, trailing White_Space removed; never empty
  std::size_t line = 1;    // counting every line of the text from 1
  std::size_t indent = 0;  // leading U+0020 characters
};

// Splits at "\n" (a "\r" before it is dropped), removes a byte order mark at the start of
// line 1, refuses a tab right after the indentation ("a tab is used for indentation; use
// spaces", also on otherwise empty lines), cuts comments (a '#' at the start or after White_Space,
// outside quotes), skips blank and comment-only lines and a leading "---", and refuses a second
// document ("---" after content, "...", or a line starting "--- ") at indentation 0.
// Problems are found in line order; the first one is returned. With `progress`, the pass
// reports the bytes it has passed and stops with reading_stopped once asked to.
std::expected<std::vector<YamlLine>, YamlError> split_yaml_lines(std::string_view text,
                                                                 ReadProgress* progress = nullptr);

// The line pass one line at a time, for a reader that has the text in pieces: the same rules as
// split_yaml_lines, which is made of it.
class YamlLineSplitter {
 public:
  // With `progress`, every progress_every-th line reports the byte it starts at (`at`) of `total`
  // bytes, and gives reading_stopped once asked to stop.
  explicit YamlLineSplitter(ReadProgress* progress = nullptr, std::uint64_t total = 0)
      : progress_(progress), total_(total) {}

  // The next line of the text, `raw` without its "\n" (`ended`: a "\n" followed it), starting at
  // byte `at`: the significant line it is, none for a blank or comment-only line, or its problem.
  std::expected<std::optional<YamlLine>, YamlError> next(std::string_view raw, bool ended, std::uint64_t at);
  // Each line of `text`, whole lines of the text starting at its byte `at` (the text's last line
  // may lack its "\n"), passed by next, the significant ones handed to `take`; with
  // `line_starts`, the byte where every progress_every-th line starts. The first problem, if any.
  template <class Take>
  std::optional<YamlError> lines_of(std::string_view text, std::uint64_t at, Take&& take,
                                    std::vector<std::uint64_t>* line_starts = nullptr) {
    std::size_t start = 0;
    while (start < text.size()) {
      if (line_starts && number_ % progress_every == 0) line_starts->push_back(at + start);
      const std::size_t nl = text.find('\n', start);
      const bool ended = nl != std::string_view::npos;
      auto line = next(ended ? text.substr(start, nl - start) : text.substr(start), ended, at + start);
      if (!line) return std::move(line.error());
      if (*line) take(std::move(**line));
      start = ended ? nl + 1 : text.size();
    }
    return std::nullopt;
  }
  // The lines passed so far.
  std::size_t lines() const { return number_; }

 private:
  ReadProgress* progress_;
  std::uint64_t total_;
  std::size_t number_ = 0;
  bool content_ = false;  // a significant line came already
};

// The part of one line's content (after the indentation) before its comment, with trailing
// White_Space removed.
std::string_view cut_yaml_comment(std::string_view rest);

}  // namespace korv::yaml
