/*
 * Holds the kit's draw records in its shared context, between a start that empties them and a stop
 * that leaves them readable. The current widget and role are kept beside them, and the role must
 * be set after the widget, since a change of widget clears it.
 */
#include "vantry/record.hpp"

#include "backend/kit_context.hpp"

namespace vantry {

void kit_record_start() {
  auto& k = detail::kit();
  k.records.clear();
  k.record_widget = 0;
  k.record_role = {};
  k.record_rect.reset();
  k.recording = true;
}
void kit_record_stop() { detail::kit().recording = false; }
bool kit_recording() { return detail::kit().recording; }
const std::vector<DrawRecord>& kit_recorded() { return detail::kit().records; }
void kit_record_clear() { detail::kit().records.clear(); }
// The swap hands the records over without copying them; whatever `into` held before is dropped.
void kit_record_take(std::vector<DrawRecord>& into) {
  auto& records = detail::kit().records;
  into.swap(records);
  records.clear();
}

bool operator==(const DrawRecord& a, const DrawRecord& b) {
  return a.kind == b.kind && a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y &&
         a.color == b.color && a.rounding == b.rounding && a.thickness == b.thickness && a.text == b.text &&
         a.font == b.font && a.widget == b.widget && a.role == b.role && a.unshown == b.unshown;
}
void kit_record_widget(ImGuiID id) {
  auto& k = detail::kit();
  // Another element: its rectangle and role are not known here.
  if (id != k.record_widget) {
    k.record_rect.reset();
    k.record_role = {};
  }
  k.record_widget = id;
}
void kit_record_role(std::string_view role) { detail::kit().record_role = role; }

// Gives the first record whose whole text matches; the pointer lasts only until the records next
// change.
const DrawRecord* kit_find_text(std::string_view text) {
  for (const auto& r : detail::kit().records)
    if (r.kind == DrawKind::text && r.text == text) return &r;
  return nullptr;
}

}  // namespace vantry
