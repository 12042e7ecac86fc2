/*
 * Turns significant YAML lines into a tree of mappings, sequences, scalars and nulls by recursive
 * descent. BlockParser::block looks at the current line and hands it to sequence or mapping, or
 * reads it as a single value; those two call block again for nested content and stop at the first
 * line that is not theirs. The line vector and the cursor are shared by reference, and parsing
 * rewrites or empties some of the lines it consumes, so a consumed line must not be read again.
 * Errors, and a cancelled reading too, travel up as std::expected.
 */
#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "korv/yaml/reader.hpp"
#include "scan.hpp"

namespace korv::yaml {

// The dash must stand alone or be followed by a space, so `-5` and `---` are not items.
bool is_sequence_item(std::string_view text) { return text == "-" || text.starts_with("- "); }

std::expected<std::optional<KeyValue>, YamlError> split_key_value(std::string_view text, std::size_t line) {
  // A ':' that ends a key is followed by a space or by the end of the text.
  const auto ends_key = [&](std::size_t colon) {
    return colon + 1 >= text.size() || text[colon + 1] == ' ';
  };
  if (text.empty()) return std::optional<KeyValue>{};
  if (text[0] == '"' || text[0] == '\'') {
    auto quoted = parse_quoted_scalar(text, line);
    if (!quoted) return std::unexpected(std::move(quoted.error()));
    std::size_t pos = quoted->end;
    detail::skip_white_space(text, pos);
    if (pos >= text.size() || text[pos] != ':' || !ends_key(pos)) return std::optional<KeyValue>{};
    return KeyValue{std::move(quoted->text), std::string(text::trim_white_space_start(text.substr(pos + 1)))};
  }
  if (text[0] == '[' || text[0] == '{') return std::optional<KeyValue>{};
  std::size_t colon = text.find(':');
  while (colon != std::string_view::npos && !ends_key(colon)) colon = text.find(':', colon + 1);
  if (colon == std::string_view::npos) return std::optional<KeyValue>{};
  std::string_view key = text::trim_white_space_end(text.substr(0, colon));
  if (key.empty()) return std::unexpected(YamlError::syntax(line, "a key is empty"));
  if (const char* what = indicator_refusal(key)) return std::unexpected(YamlError::unsupported(line, what));
  return KeyValue{std::string(key), std::string(text::trim_white_space_start(text.substr(colon + 1)))};
}

// Reads a value that stands wholly on one line. Scalars keep their text, so `12` and `true` are
// not converted; only an unquoted `null` or `~` becomes null, as quoted text returns earlier.
std::expected<YamlValue, YamlError> parse_inline_value(std::string_view text, std::size_t line, std::size_t depth) {
  text = text::trim_white_space(text);
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    auto quoted = parse_quoted_scalar(text, line);
    if (!quoted) return std::unexpected(std::move(quoted.error()));
    if (!detail::only_white_space_after(text, quoted->end)) {
      return std::unexpected(YamlError::syntax(line, "text after a quoted scalar"));
    }
    return YamlValue::scalar(std::move(quoted->text), line);
  }
  if (!text.empty() && (text[0] == '[' || text[0] == '{')) {
    std::size_t pos = 0;
    auto value = parse_flow_value(text, pos, line, depth);
    if (!value) return value;
    if (!detail::only_white_space_after(text, pos)) {
      return std::unexpected(YamlError::syntax(line, "text after a flow collection"));
    }
    return value;
  }
  if (const char* what = indicator_refusal(text)) return std::unexpected(YamlError::unsupported(line, what));
  if (text == "null" || text == "~") return YamlValue::null(line);
  return YamlValue::scalar(std::string(text), line);
}

namespace {

// Builds the tree from the significant lines, top to bottom. Each collection adds one level of
// nesting; the depth is capped so that no input can exhaust the stack. The lines and the cursor
// belong to the caller, so that a caller can read one block and go on from where it ended.
// Where the tree has come to, in bytes of the text, for a reading that reports.
struct TreeReport {
  ReadProgress* progress = nullptr;
  const std::vector<std::uint64_t>* line_starts = nullptr;  // of every progress_every-th line
  std::uint64_t total = 0;
  // False once the reading is to stop.
  bool at(std::size_t line) const {
    const std::size_t sample = (line - 1) / progress_every;
    const std::uint64_t done = sample < line_starts->size() ? (*line_starts)[sample] : total;
    progress->reached(ReadProgress::Stage::tree, done, total);
    return !progress->cancelled();
  }
};

class BlockParser {
 public:
  using Result = std::expected<YamlValue, YamlError>;

  BlockParser(std::vector<YamlLine>& lines, std::size_t& cursor, const TreeReport* report = nullptr)
      : lines_(lines), at_(cursor), report_(report) {}

  // A block at the current line, whose indentation is `indent`.
  Result block(std::size_t indent, std::size_t depth) {
    YamlLine& first = current();
    // Counts blocks, not lines, and reports at every progress_every-th one; a stop comes back as a
    // syntax error that carries reading_stopped.
    if (report_ && ++blocks_ % progress_every == 0 && !report_->at(first.line))
      return std::unexpected(YamlError::syntax(first.line, reading_stopped));
    if (is_sequence_item(first.text)) return sequence(indent, depth);
    // This split only decides whether a mapping starts here; mapping splits the same line again,
    // as the cursor has not moved.
    auto kv = split_key_value(first.text, first.line);
    if (!kv) return std::unexpected(std::move(kv.error()));
    if (kv->has_value()) return mapping(indent, depth);
    const std::size_t line = first.line;
    std::string text = std::move(first.text);
    ++at_;
    // After a lone scalar, a line at the same or a deeper indentation could only continue it,
    // while a shallower one is left to the caller.
    if (has_next() && current().indent >= indent) {
      return std::unexpected(YamlError::unsupported(current().line, "a scalar that continues on the next line"));
    }
    return parse_inline_value(text, line, depth);
  }

  // Reads entries at exactly `indent`. A deeper line is an error; a shallower line or a sequence
  // item ends the mapping with the cursor still on it, for the caller to judge.
  Result mapping(std::size_t indent, std::size_t depth) {
    // The root has depth 0, so max_nesting_depth levels of collections fit and one more is
    // refused.
    if (depth + 1 > max_nesting_depth) return too_deep(current().line);
    YamlValue map = YamlValue::mapping(current().line);
    detail::KeySet keys;
    while (has_next()) {
      YamlLine& l = current();
      if (l.indent > indent) return std::unexpected(YamlError::syntax(l.line, "unexpected indentation"));
      if (l.indent < indent || is_sequence_item(l.text)) break;
      auto kv = split_key_value(l.text, l.line);
      if (!kv) return std::unexpected(std::move(kv.error()));
      if (!kv->has_value()) return std::unexpected(YamlError::syntax(l.line, "expected `key: value`"));
      KeyValue& entry = **kv;
      // Checked before the value is read, so the error names the line of the second key.
      if (keys.contains(map.entries, entry.key)) {
        return std::unexpected(YamlError::syntax(l.line, fmt::format("the key `{}` appears twice", entry.key)));
      }
      const std::size_t line = l.line;
      ++at_;
      // A key with nothing after it and no nested block below keeps this null.
      Result value = YamlValue::null(line);
      if (!entry.value.empty()) {
        if (has_next() && current().indent > indent) {
          return std::unexpected(
              YamlError::unsupported(current().line, "a scalar that continues on the next line"));
        }
        value = parse_inline_value(entry.value, line, depth + 1);
      } else if (has_next() && current().indent > indent) {
        value = block(current().indent, depth + 1);
      } else if (has_next() && current().indent == indent && is_sequence_item(current().text)) {
        // Items may sit at the key's own column: with the lines `a:`, `- x` and `b: 1`, the
        // sequence takes `- x` and stops at `b: 1`, which becomes the next key.
        value = sequence(indent, depth + 1);
      }
      if (!value) return value;
      map.entries.push_back(YamlEntry{std::move(entry.key), std::move(*value)});
    }
    return map;
  }

  // A block sequence at the current line, whose items sit at `indent`.
  Result sequence(std::size_t indent, std::size_t depth) {
    if (depth + 1 > max_nesting_depth) return too_deep(current().line);
    YamlValue seq = YamlValue::sequence(current().line);
    while (has_next()) {
      YamlLine& l = current();
      if (l.indent > indent) return std::unexpected(YamlError::syntax(l.line, "unexpected indentation"));
      if (l.indent < indent || !is_sequence_item(l.text)) break;
      if (l.text == "-") {
        const std::size_t line = l.line;
        ++at_;
        Result item = YamlValue::null(line);
        if (has_next() && current().indent > indent) item = block(current().indent, depth + 1);
        if (!item) return item;
        seq.items.push_back(std::move(*item));
        continue;
      }
      // "- text": the line becomes its text after the dash, at the column where that starts.
      std::size_t spaces = 1;
      while (spaces < l.text.size() && l.text[spaces] == ' ') ++spaces;
      // `- a: 1` at indentation 0 becomes `a: 1` at indentation 2, so a following `b: 2` at
      // indentation 2 joins the same mapping.
      l.text.erase(0, spaces);
      l.indent = indent + spaces;
      auto item = block(l.indent, depth + 1);
      if (!item) return item;
      seq.items.push_back(std::move(*item));
    }
    return seq;
  }

 private:
  bool has_next() const { return at_ < lines_.size(); }
  YamlLine& current() { return lines_[at_]; }

  Result too_deep(std::size_t line) const { return std::unexpected(YamlError::unsupported(line, too_deep_what)); }

  std::vector<YamlLine>& lines_;
  std::size_t& at_;
  const TreeReport* report_;
  std::uint64_t blocks_ = 0;
};

// The first line sets the root indentation. When `  a: 1` stands above `b: 2`, the root mapping
// ends at the second line, and the cursor left short of the end turns that into an error.
std::expected<YamlValue, YamlError> parse_lines(std::vector<YamlLine> lines, const TreeReport* report) {
  if (lines.empty()) return YamlValue::null(1);
  std::size_t cursor = 0;
  auto root = BlockParser(lines, cursor, report).block(lines[0].indent, 0);
  if (!root) return root;
  if (cursor < lines.size()) {
    return std::unexpected(
        YamlError::syntax(lines[cursor].line, "unexpected indentation or text after the document"));
  }
  return root;
}

}  // namespace

// Leaves the cursor on the first line not consumed. With no line left the result is null, at the
// last line's number, or at 1 if there are no lines.
std::expected<YamlValue, YamlError> parse_yaml_block(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                     std::size_t indent, std::size_t depth) {
  if (cursor >= lines.size()) return YamlValue::null(lines.empty() ? 1 : lines.back().line);
  return BlockParser(lines, cursor).block(indent, depth);
}

// Does not check for an item at the cursor: a line at `indent` that is no item gives an empty
// sequence and leaves the cursor where it was.
std::expected<YamlValue, YamlError> parse_yaml_sequence(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                        std::size_t indent, std::size_t depth) {
  if (cursor >= lines.size()) return YamlValue::null(lines.empty() ? 1 : lines.back().line);
  return BlockParser(lines, cursor).sequence(indent, depth);
}

std::expected<YamlValue, YamlError> parse_yaml_lines(std::vector<YamlLine> lines) {
  return parse_lines(std::move(lines), nullptr);
}

std::expected<YamlValue, YamlError> parse_yaml_document(std::string_view text, ReadProgress* progress) {
  if (!progress) {
    auto lines = split_yaml_lines(text);
    if (!lines) return std::unexpected(std::move(lines.error()));
    return parse_lines(std::move(*lines), nullptr);
  }
  // Only a reading that reports collects line starts; report points to this vector, which
  // therefore has to outlive parse_lines.
  std::vector<std::uint64_t> line_starts;
  auto lines = detail::split_lines(text, progress, &line_starts);
  if (!lines) return std::unexpected(std::move(lines.error()));
  const TreeReport report{progress, &line_starts, text.size()};
  return parse_lines(std::move(*lines), &report);
}

}  // namespace korv::yaml
