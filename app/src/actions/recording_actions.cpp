// Starting and stopping the recording of one connection.
#include "actions/recording_actions.hpp"

#include <algorithm>

#include "app.hpp"
#include "fmt/value_text.hpp"
#include "project/glyph_text.hpp"

namespace korvel {

void run(App& app, action::ToggleRecording& a) {
  const std::string dot = glyph_text(vantry::icon_glyph("circle-dot"));
  auto& registry = app.registry;
  if (app.recording) {
    // Taking the id clears the recording in the same step, so the app is already stopped when the
    // toast is built.
    const std::string id = *std::exchange(app.recording, std::nullopt);
    // The connection may have left the registry while it was recorded; the toast then shows its id
    // instead of its name.
    const korv::ConnectionEntry* entry = registry.owner(id) ? registry.entry(id) : nullptr;
    // Both times come from the frame clock: a start at 5000 and a frame at 12500 give 7500 ms. A
    // negative difference counts as zero.
    const std::int64_t length = std::max<std::int64_t>(0, app.frame_ms - app.recording_started_ms);
    app.toast("Recording stopped", (entry ? entry->name : id) + " \xC2\xB7 " + duration_ms_text(length), dot,
              korv::ToastKind::by_glyph);
    // A toggle that stops never starts another recording, even when the action names a different
    // connection.
    return;
  }
  std::optional<std::string> id = a.connection;
  // A connection given in the action wins over the active tab's; a tab without a connection leaves
  // the id empty.
  if (!id && app.active_tab && *app.active_tab < app.tabs.size()) id = app.tabs[*app.active_tab].tab.connection;
  const korv::ConnectionEntry* entry = id && registry.owner(*id) ? registry.entry(*id) : nullptr;
  if (entry == nullptr) {
    app.toast("Nothing to record", "Open a connection first", dot, korv::ToastKind::by_glyph);
    return;
  }
  app.recording = entry->id;
  app.recording_started_ms = app.frame_ms;
  app.toast("Recording " + entry->name, "Every value and every frame, packet or service call", dot,
            korv::ToastKind::by_glyph);
}

}  // namespace korvel
