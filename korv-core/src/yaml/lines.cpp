/*
 * Splits YAML text into the lines that carry content, with their source line numbers and
 * indentation, and without comments and trailing white space. split_lines drives a
 * YamlLineSplitter and collects the lines it hands over. The splitter keeps state and has to see
 * the lines in order, since the byte order mark, the document marker and the numbering depend on
 * what came before.
 */
#include "korv/yaml/lines.hpp"

#include "korv/text/unicode.hpp"
#include "scan.hpp"

namespace korv::yaml {

// Walks the line by character and tracks quotes, because a `#` starts a comment only outside
// quotes and at the start or after white space: `a#b # c` becomes `a#b`.
std::string_view cut_yaml_comment(std::string_view rest) {
  enum class State { Plain, Single, Double };
  State state = State::Plain;
  bool have_prev = false;
  char32_t prev = 0;
  std::size_t pos = 0;
  std::size_t end = rest.size();
  while (pos < rest.size()) {
    const auto ch = text::decode_utf8_at(rest, pos);
    const char32_t c = ch.valid ? ch.code : text::replacement_character;
    std::size_t next = pos + ch.length;
    switch (state) {
      case State::Plain: {
        const bool after_gap = !have_prev || text::is_white_space(prev);
        if (c == U'#' && after_gap) {
          end = pos;
          next = rest.size();
          break;
        }
        // The apostrophe in `don't # x` must not open a quote, or the comment after it would be
        // kept.
        const bool opens = after_gap || prev == U',' || prev == U'[' || prev == U'{';
        if (c == U'"' && opens) state = State::Double;
        if (c == U'\'' && opens) state = State::Single;
        break;
      }
      case State::Double:
        if (c == U'\\') {
          // The next character is ordinary, whatever it is.
          if (next < rest.size()) {
            const auto escaped = text::decode_utf8_at(rest, next);
            // Steps over the escaped character, so an escaped quote does not close the scalar.
            next += escaped.length;
            prev = escaped.valid ? escaped.code : text::replacement_character;
            have_prev = true;
            pos = next;
            continue;
          }
        } else if (c == U'"') {
          state = State::Plain;
        }
        break;
      case State::Single:
        if (c == U'\'') {
          if (next < rest.size() && rest[next] == '\'') {
            next += 1;  // two quotes stand for one
          } else {
            state = State::Plain;
          }
        }
        break;
    }
    prev = c;
    have_prev = true;
    pos = next;
  }
  return text::trim_white_space_end(rest.substr(0, end));
}

std::expected<std::vector<YamlLine>, YamlError> split_yaml_lines(std::string_view text, ReadProgress* progress) {
  return detail::split_lines(text, progress, nullptr);
}

std::expected<std::optional<YamlLine>, YamlError> YamlLineSplitter::next(std::string_view raw, bool ended,
                                                                         std::uint64_t at) {
  // number_ still counts the lines before this one, so the first line reports too.
  if (number_ % progress_every == 0 && progress_) {
    if (progress_->cancelled()) return std::unexpected(YamlError::syntax(number_ + 1, reading_stopped));
    progress_->reached(ReadProgress::Stage::lines, at, total_);
  }
  // Counted before blank and comment lines are dropped, so errors name lines of the source.
  ++number_;
  if (!raw.empty() && raw.back() == '\r' && ended) raw.remove_suffix(1);
  if (number_ == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);

  std::size_t indent = 0;
  while (indent < raw.size() && raw[indent] == ' ') ++indent;
  if (indent < raw.size() && raw[indent] == '\t') {
    return std::unexpected(YamlError::syntax(number_, "a tab is used for indentation; use spaces"));
  }
  std::string_view rest = cut_yaml_comment(raw.substr(indent));
  if (rest.empty()) return std::optional<YamlLine>{};
  if (indent == 0) {
    // A `---` before any content is skipped; once content_ is set, it would begin a second
    // document.
    if (rest == "---" && !content_) return std::optional<YamlLine>{};
    if (rest == "---" || rest == "..." || rest.starts_with("--- ")) {
      return std::unexpected(YamlError::unsupported(number_, "a second document"));
    }
  }
  content_ = true;
  // The text is copied, so the parser can rewrite it without touching the source.
  return std::optional<YamlLine>{YamlLine{std::string(rest), number_, indent}};
}

std::expected<std::vector<YamlLine>, YamlError> detail::split_lines(std::string_view text, ReadProgress* progress,
                                                                    std::vector<std::uint64_t>* line_starts) {
  std::vector<YamlLine> lines;
  YamlLineSplitter splitter(progress, text.size());
  auto problem = splitter.lines_of(text, 0, [&](YamlLine line) { lines.push_back(std::move(line)); }, line_starts);
  if (problem) return std::unexpected(std::move(*problem));
  return lines;
}

}  // namespace korv::yaml
