#pragma once
// The kit's state for one ImGui context: theme, per-id memory, animations, repaint deadline,
// draw recording, the input event list, the focus order and the baked fonts.
#include <any>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace vantry::detail {

struct MemoryEntry {
  std::any value;
  bool persistent = false;
};

struct Animation {
  float from = 0, to = 0;
  double start = 0;
  float duration = 0;
  bool target = false;
  bool initialised = false;
};

struct BakedFont {
  FontId id;
  ImFont* font = nullptr;
};

struct FocusItem {
  ImGuiID id;
  ImGuiWindow* window;
  bool editor;
};

struct KitContext {
  bool dark = true;
  bool theme_applied = false;
  KitStyle style;

  std::unordered_map<ImGuiID, MemoryEntry> memory;
  std::unordered_map<ImGuiID, Animation> animations;
  std::optional<double> repaint_deadline;
  std::uint64_t repaint_asks = 0;  // every ask for a repaint, kept or not

  bool recording = false;
  std::vector<DrawRecord> records;
  ImGuiID record_widget = 0;
  std::string_view record_role;
  // The element's rectangle: paints that miss it are not the element's (none: no check).
  std::optional<ImRect> record_rect;

  EventList events;
  // The input that came after a frame's first key press or character, for the next frame.
  std::vector<InputEvent> input_waiting;
  // Pointer moves and button changes that ImGui has not seen yet, in the order they came, and
  // where the pointer and the buttons stood after the last one it saw.
  std::vector<InputEvent> mouse_waiting;
  ImVec2 mouse_pos_fed{-FLT_MAX, -FLT_MAX};
  bool mouse_down_fed[5] = {};
  // The command palette was shown in the last frame: its keys are kept from ImGui and from
  // the widgets drawn before it.
  bool palette_shown = false, palette_shown_prev = false;
  bool popup_open_prev = false;
  bool popup_open_at_feed = false;  // a popup was open when this frame's input arrived
  // Modal windows (dialogs, the palette) in the order they were drawn.
  std::vector<ImGuiID> modals, modals_prev;
  // The frame window of the modal drawn last, in this frame and the last: while one shows, Tab
  // keeps to its items and never reaches the windows behind it.
  ImGuiWindow* modal_window = nullptr;
  ImGuiWindow* modal_window_prev = nullptr;

  std::vector<FocusItem> focus_order, focus_order_prev;
  // An item held the keyboard focus with its ring shown, in this frame and the last.
  bool focus_shown = false, focus_shown_prev = false;
  // The keyboard focus was put by Tab and no pointer press came since: Enter and Space are then
  // the focused item's.
  bool tab_focus = false;
  // The anchor of the hover tooltip last drawn, and the frame it was drawn in.
  ImRect tooltip_anchor;
  int tooltip_frame = -1;
  // Rectangles of this frame's footers and bars that a toast keeps clear of.
  std::vector<ImRect> toast_keep_clear;
  ImGuiID pending_editor_focus = 0;

  std::vector<BakedFont> fonts;
  // The faces found last, by a hash of the face asked for: a frame asks for a handful of faces
  // thousands of times. Emptied with every bake.
  std::array<BakedFont, 16> font_lookup{};
  std::vector<unsigned char> coverage;  // the atlas alpha before the glyph gamma
  int coverage_w = 0, coverage_h = 0;
  float content_scale = 1.0f;
  bool fonts_installed = false;
  std::uint64_t bakes = 0;  // font atlases built: a layout or vertex of an older one is stale
  bool upload_requested = false;
  std::size_t font_misses = 0;
  float applied_gamma = 1.0f;
  // Per baked font (the index of `fonts`, the same at every scale): the code points the system's
  // fallback faces gave it, sorted; those a frame noted since and not added yet, in the order
  // met; and every code point looked up for it once (a bit each), so a frame looks each up once.
  std::vector<std::vector<ImWchar>> fallback_glyphs, glyphs_wanted;
  std::vector<std::vector<std::uint64_t>> glyphs_asked;
  bool glyphs_queued = false;
  // The row of the atlas that added glyphs are packed into: its left end so far, top and height.
  struct {
    int x = 0, y = 0, height = 0;
  } fallback_row;
};

KitContext& kit();
void apply_glyph_gamma(float gamma);
// Registers a focusable kit item for this frame's Tab order.
// Marks the item holding the keyboard focus in the recording.
void record_focus(ImGuiID id, const ImRect& rect);
// Marks a look of the item `id` that no text carries, under the word `what` (a literal), which
// is its text and its role in the recording.
void record_marker(ImGuiID id, std::string_view what, const ImRect& rect);
void register_focusable(ImGuiID id, bool editor = false);
// The element the next paints are attributed to, with its rectangle.
void record_element(ImGuiID id, std::string_view role, const ImRect& rect);
// Records a paint for the draw recording (no-op when not recording).
void record(DrawRecord r);
// Forgets the texts that the given widgets recorded since `from` and that lie wholly left or
// right of `clip`: painted under a clip, they never showed.
void forget_texts_outside(std::size_t from, const ImRect& clip, std::span<const ImGuiID> widgets);
// Draws text without recording it.
void draw_text(ImDrawList* list, ImVec2 pos, FontId font, Color color, std::string_view text);

}  // namespace vantry::detail
