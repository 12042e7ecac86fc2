#pragma once
// The connection editor's window: its size on the screen, the title, the section list's rows
// with their summaries and error dots, the keys that move through them, the footer's enabled
// states and status text, and the frame that draws it all.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv/secrets.hpp"
#include "dialogs/new_conn/driver.hpp"

namespace opc::ui {

struct EditorSize {
  float width = 0, height = 0;
  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};
// min(W − 32, 780) × min(H − 32, 640) points.
EditorSize editor_size(float display_width, float display_height);

// "New connection", or "Edit " and the saved name.
std::string editor_title(const ConnectionForm& form);

struct SectionRow {
  EditorSection section = EditorSection::General;
  std::string_view label, glyph, summary;  // the glyph as its text in the icon font
  bool error = false;
};
std::array<SectionRow, 5> section_rows(const ConnectionForm& form, const std::vector<FormError>& errors);

enum class NavKey : std::uint8_t { Up, Down, Home, End };
EditorSection section_after_key(EditorSection section, NavKey key);

struct FooterState {
  bool test_enabled = true;
  bool save_enabled = true;
  friend bool operator==(const FooterState&, const FooterState&) = default;
};
FooterState footer_state(const EditorWork& work);

// The status line's whole text, as its tooltip shows it: the title, " · " and the detail.
std::string status_text(const StatusLine& status);

// What the sections need from around the editor.
struct EditorContext {
  std::vector<std::string> site_names;
  std::optional<korv::SecretBackendKind> secret_store_kind;  // none: not yet determined
  std::optional<std::string> our_thumbprint;
};

// Draws the editor into the current window; records the user's wishes in `work.action`,
// `editor.section` and `close`.
void connection_editor_window(EditorSize size, ConnectionEditor& editor, EditorWork& work, bool& close,
                              const EditorContext& context);

// The editor for one frame, as the dialog host calls it: the answers of its jobs and of the
// engine taken, the modal drawn, and the frame's action carried out. False when it closes.
bool connection_editor_frame(ConnectionEditor& editor, EditorWork& work, EditorPort& port, const EditorContext& context,
                             std::chrono::steady_clock::time_point now);

}  // namespace opc::ui
