#pragma once
// The line pass of the YAML-subset reader: splits the text into its significant lines.
#include <cstddef>
#include <expected>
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

// The part of one line's content (after the indentation) before its comment, with trailing
// White_Space removed.
std::string_view cut_yaml_comment(std::string_view rest);

}  // namespace korv::yaml
