/*
 * Turns the lines of a document into calls on the sink, holding back only what is not yet
 * complete. A root line is merely remembered as a pending entry, because the line after it decides
 * whether its value is inline text, null, a block or a sequence. Lines of a block or of one
 * sequence item gather in lines_ until a line indented no deeper ends them, and are then parsed
 * and passed on. The first problem stops all further reading, and finish() must be called once to
 * close whatever is still pending.
 */
#include "project/root_entries.hpp"

#include <utility>

#include <fmt/format.h>

#include "korv/yaml/reader.hpp"

namespace korvel {

using korv::yaml::YamlError;
using korv::yaml::YamlLine;
using korv::yaml::YamlValue;

// The kept lines are dropped at once, since add() ignores everything that follows and finish()
// only returns the error.
void RootEntries::fail(YamlError error) {
  state_ = State::failed;
  error_ = std::move(error);
  lines_.clear();
}

void RootEntries::add(YamlLine line) {
  if (state_ == State::failed) return;
  if (state_ == State::start) {
    // The first line decides the root: a block mapping is read entry by entry, anything else
    // (a sequence, a scalar, a flow collection) whole.
    state_ = State::whole;
    if (!korv::yaml::is_sequence_item(line.text)) {
      auto kv = korv::yaml::split_key_value(line.text, line.line);
      if (!kv) return fail(std::move(kv.error()));
      // The first key line is not consumed here: with nothing pending it falls through to
      // root_line(), which splits it again and records the entry.
      if (kv->has_value()) {
        state_ = State::mapping;
        indent_ = line.indent;
        sink_.mapping(line.line);
      }
    }
  }
  if (state_ == State::whole) {
    lines_.push_back(std::move(line));
    return;
  }
  switch (pending_) {
    case Pending::none:
      break;
    case Pending::entry:
      // When this returns false the entry is complete, or has failed, and the line itself is still
      // to be read as a root line.
      if (end_entry(&line)) {
        lines_.push_back(std::move(line));
        return;
      }
      break;
    case Pending::block:
      if (line.indent > indent_) {
        lines_.push_back(std::move(line));
        return;
      }
      end_block();
      break;
    case Pending::sequence:
      if (line.indent > sequence_indent_) {
        lines_.push_back(std::move(line));
        return;
      }
      end_item();
      if (state_ == State::failed) return;
      // A dash at the same column starts the next item. With `- id: a`, `  label: b`, `- id: c`,
      // the third line closes an item of two lines and becomes the first line of a new one.
      if (line.indent == sequence_indent_ && korv::yaml::is_sequence_item(line.text)) {
        lines_.push_back(std::move(line));
        return;
      }
      pending_ = Pending::none;
      break;
  }
  // Closing the pending value may have failed, and reading this line as well could replace that
  // first problem with a later one.
  if (state_ == State::failed) return;
  root_line(std::move(line));
}

void RootEntries::root_line(YamlLine line) {
  if (line.indent > indent_) return fail(YamlError::syntax(line.line, "unexpected indentation"));
  // A dash at the keys' column gets here only when no sequence is open, as after `a: 1`.
  if (line.indent < indent_ || korv::yaml::is_sequence_item(line.text)) {
    return fail(YamlError::syntax(line.line, "unexpected indentation or text after the document"));
  }
  auto kv = korv::yaml::split_key_value(line.text, line.line);
  if (!kv) return fail(std::move(kv.error()));
  if (!kv->has_value()) return fail(YamlError::syntax(line.line, "expected `key: value`"));
  korv::yaml::KeyValue& entry = **kv;
  if (!keys_.insert(entry.key).second) {
    return fail(YamlError::syntax(line.line, fmt::format("the key `{}` appears twice", entry.key)));
  }
  pending_ = Pending::entry;
  entry_key_ = std::move(entry.key);
  entry_text_ = std::move(entry.value);
  entry_line_ = line.line;
}

bool RootEntries::end_entry(const YamlLine* next) {
  pending_ = Pending::none;
  if (!entry_text_.empty()) {
    if (next && next->indent > indent_) {
      fail(YamlError::unsupported(next->line, "a scalar that continues on the next line"));
      return false;
    }
    auto value = korv::yaml::parse_inline_value(entry_text_, entry_line_, 1);
    if (!value) {
      fail(std::move(value.error()));
      return false;
    }
    sink_.key(std::move(entry_key_));
    sink_.value(std::move(*value));
    return false;
  }
  // The key goes out before its value is known, so the sink can place the sequence items that
  // follow one by one.
  sink_.key(std::move(entry_key_));
  // A block on the lines below, or a block sequence whose dashes stand at the key's column.
  const bool below = next && next->indent > indent_;
  // For `tags:` followed by `- id: a` in the same column, sequence_indent_ equals indent_, so the
  // next key at that column ends the sequence.
  if (next && (below || (next->indent == indent_ && korv::yaml::is_sequence_item(next->text)))) {
    if (korv::yaml::is_sequence_item(next->text)) {
      pending_ = Pending::sequence;
      sequence_indent_ = next->indent;
      sink_.value(YamlValue::sequence(next->line));
    } else {
      pending_ = Pending::block;
    }
    return true;
  }
  sink_.value(YamlValue::null(entry_line_));
  return false;
}

void RootEntries::end_block() {
  pending_ = Pending::none;
  std::size_t cursor = 0;
  // lines_ is never empty here: a block becomes pending only when end_entry() returns true, and
  // add() then stores its first line.
  auto value = korv::yaml::parse_yaml_block(lines_, cursor, lines_.front().indent, 1);
  if (!value) return fail(std::move(value.error()));
  // The block ended before a line that is still indented under the key.
  if (cursor < lines_.size()) return fail(YamlError::syntax(lines_[cursor].line, "unexpected indentation"));
  lines_.clear();
  sink_.value(std::move(*value));
}

void RootEntries::end_item() {
  // The item's lines alone read as the sequence would read them: a line left over is indented
  // past the dashes, which the sequence refuses.
  std::size_t cursor = 0;
  auto sequence = korv::yaml::parse_yaml_sequence(lines_, cursor, sequence_indent_, 1);
  if (!sequence) return fail(std::move(sequence.error()));
  // Exactly one item is expected; if all lines were read but the count differs, the problem is
  // placed on the item's first line.
  if (cursor < lines_.size() || sequence->items.size() != 1) {
    return fail(YamlError::syntax(lines_[cursor < lines_.size() ? cursor : 0].line, "unexpected indentation"));
  }
  lines_.clear();
  sink_.item(std::move(sequence->items.front()));
}

std::optional<YamlError> RootEntries::finish() {
  switch (state_) {
    case State::failed:
      return error_;
    case State::start:
      sink_.root(YamlValue::null(1));
      return std::nullopt;
    case State::whole: {
      auto root = korv::yaml::parse_yaml_lines(std::move(lines_));
      lines_.clear();
      if (!root) return std::move(root.error());
      sink_.root(std::move(*root));
      return std::nullopt;
    }
    case State::mapping:
      break;
  }
  switch (pending_) {
    case Pending::none:
      break;
    case Pending::entry:
      // No line follows, so a key without text, such as a final `eu:`, gets null.
      end_entry(nullptr);
      break;
    case Pending::block:
      end_block();
      break;
    case Pending::sequence:
      end_item();
      break;
  }
  pending_ = Pending::none;
  // Closing the last value can itself fail, so error_ is read only after it.
  return error_;
}

}  // namespace korvel
