/*
 * Finds tags by a linear scan, reads tag values as numbers and builds row notes.
 */
#include "korv/records.hpp"

namespace korv {

// The pointer refers into `tags` and is null when no id matches; the first duplicate wins.
const Tag* find_tag_by_id(const std::vector<Tag>& tags, std::string_view id) {
  for (const auto& tag : tags)
    if (tag.id == id) return &tag;
  return nullptr;
}

std::optional<double> TagValue::number() const {
  switch (kind()) {
    case ValueKind::Bool: return std::get<bool>(value) ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded here.
    case ValueKind::Int: return static_cast<double>(std::get<std::int64_t>(value));
    case ValueKind::Float: return std::get<double>(value);
    // Text is not parsed, so even "12" has no number.
    case ValueKind::Text:
    case ValueKind::Bytes: break;
  }
  return std::nullopt;
}

RowNote row_note(std::string icon, std::optional<std::string> label, std::string text,
                 std::optional<std::string> action) {
  RowNote note;
  note.text = std::move(text);
  note.action_label = std::move(label);
  note.action = std::move(action);
  note.icon = std::move(icon);
  note.tone = Tone::neutral;
  return note;
}

}  // namespace korv
