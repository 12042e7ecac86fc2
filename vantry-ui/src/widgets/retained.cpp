/*
 * Caches what a drawing callback adds to an ImGui window, so that an unchanged block can be put
 * back without running the callback. RetainedBlock::show compares the caller's key and a snapshot
 * of the surrounding window state with those kept. On a match it appends the stored vertices,
 * focus items and records and restores the layout; otherwise it runs the callback, measures what
 * was added and keeps it only if a plain copy would reproduce it. A block the pointer or keyboard
 * is engaged with runs for real, so interaction stays in the callback.
 */
#include "vantry/retained.hpp"

#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "backend/kit_context.hpp"
#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace vantry {

// Order matters: mixing a then b generally gives another key than b then a, so callers must feed
// their values in a fixed order.
std::uint64_t retained_mix(std::uint64_t key, std::uint64_t value) {
  // A hash-combine step, then the 64-bit finaliser of MurmurHash3 so that near keys spread.
  key ^= value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2);
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return key;
}

// FNV-1a over the bytes, with the length mixed in at the end. Bytes count as they lie in memory,
// so differing padding inside a struct changes the key; with size 0 the data is not read.
std::uint64_t retained_mix_bytes(std::uint64_t key, const void* data, std::size_t size) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return retained_mix(retained_mix(key, h), size);
}

namespace {

// Everything of the place a block is drawn in that its vertices and layout depend on.
struct Place {
  ImGuiContext* context = nullptr;
  ImGuiID window = 0;
  ImDrawList* list = nullptr;
  ImVec2 cursor, line_size, prev_line_size;
  float line_base = 0, prev_line_base = 0, indent = 0, columns = 0, group = 0;
  ImVec4 clip;
  // Vertices put back join the list's current draw command, which carries the clip and texture, so
  // both must be what they were when the block was kept.
  ImTextureID texture = nullptr;
  int channel = 0, channels = 0;
  ImRect work, content, window_clip;
  ImVec2 spacing;
  float alpha = 1;
  ImGuiItemFlags item_flags = 0;
  std::uint64_t bakes = 0;
  float scale = 0;
  bool dark = true, recording = false;

  // Floats are compared exactly: scrolling by one point moves the cursor and the block runs again.
  // A field added above must also be compared here and filled in place_now, or a stale block could
  // be shown.
  bool operator==(const Place& o) const {
    const auto v2 = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    const auto r = [&](const ImRect& a, const ImRect& b) { return v2(a.Min, b.Min) && v2(a.Max, b.Max); };
    return context == o.context && window == o.window && list == o.list && v2(cursor, o.cursor) &&
           v2(line_size, o.line_size) && v2(prev_line_size, o.prev_line_size) && line_base == o.line_base &&
           prev_line_base == o.prev_line_base && indent == o.indent && columns == o.columns && group == o.group &&
           clip.x == o.clip.x && clip.y == o.clip.y && clip.z == o.clip.z && clip.w == o.clip.w &&
           texture == o.texture && channel == o.channel && channels == o.channels && r(work, o.work) &&
           r(content, o.content) && r(window_clip, o.window_clip) && v2(spacing, o.spacing) && alpha == o.alpha &&
           item_flags == o.item_flags && bakes == o.bakes && scale == o.scale && dark == o.dark &&
           recording == o.recording;
  }
};

Place place_now() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  const auto& k = detail::kit();
  Place p;
  p.context = &g;
  p.window = w->ID;
  p.list = w->DrawList;
  p.cursor = w->DC.CursorPos;
  p.line_size = w->DC.CurrLineSize;
  p.prev_line_size = w->DC.PrevLineSize;
  p.line_base = w->DC.CurrLineTextBaseOffset;
  p.prev_line_base = w->DC.PrevLineTextBaseOffset;
  p.indent = w->DC.Indent.x;
  p.columns = w->DC.ColumnsOffset.x;
  p.group = w->DC.GroupOffset.x;
  p.clip = w->DrawList->_CmdHeader.ClipRect;
  p.texture = w->DrawList->_CmdHeader.TextureId;
  p.channel = w->DrawList->_Splitter._Current;
  p.channels = w->DrawList->_Splitter._Count;
  p.work = w->WorkRect;
  p.content = w->ContentRegionRect;
  p.window_clip = w->ClipRect;
  p.spacing = g.Style.ItemSpacing;
  p.alpha = g.Style.Alpha;
  p.item_flags = g.CurrentItemFlags;
  p.bakes = k.bakes;
  p.scale = kit_fonts_content_scale();
  p.dark = k.dark;
  p.recording = k.recording;
  return p;
}

}  // namespace

struct RetainedBlock::Kept {
  bool valid = false;  // holds a block to put back (the buffers stay for the next one)
  std::uint64_t key = 0;
  Place place;
  ImRect area;  // where the block painted and laid out its items
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;  // from the block's first vertex
  std::vector<DrawRecord> records;
  std::vector<detail::FocusItem> focus;
  ImGuiID record_widget = 0;
  // A view, not a copy: the text must outlive the kept block, as a string literal does.
  std::string_view record_role;
  std::optional<ImRect> record_rect;
  // The layout after the block.
  ImVec2 cursor, prev_line_cursor, max_pos, ideal_max_pos, line_size, prev_line_size;
  float line_base = 0, prev_line_base = 0;
  ImGuiLastItemData last_item;
};

// Defaulted down here because unique_ptr can destroy a Kept only where that type is complete.
RetainedBlock::RetainedBlock() = default;
RetainedBlock::~RetainedBlock() = default;
RetainedBlock::RetainedBlock(RetainedBlock&&) noexcept = default;
RetainedBlock& RetainedBlock::operator=(RetainedBlock&&) noexcept = default;
// A copy starts empty and so runs its callback at the first show.
RetainedBlock::RetainedBlock(const RetainedBlock&) {}
// Takes nothing from the other object and drops its own block, so the next show draws;
// self-assignment keeps it.
RetainedBlock& RetainedBlock::operator=(const RetainedBlock& other) {
  if (this != &other) forget();
  return *this;
}

void RetainedBlock::forget() {
  if (kept_) kept_->valid = false;
  put_back_ = false;
}

namespace {

// An item of the block holds the pointer or the keyboard, or ImGui looks for items to move
// the keyboard to: the block must run. The focus a click leaves on a button shows nothing and
// takes no key; the focus Tab put there shows its ring and takes Enter and Space.
bool block_engaged(std::span<const detail::FocusItem> focus) {
  ImGuiContext& g = *GImGui;
  // Any active item counts, even one outside the block, such as a slider being dragged elsewhere.
  if (g.ActiveId != 0 || g.NavAnyRequest || g.DragDropActive) return true;
  const auto& k = detail::kit();
  const bool keyboard_focus = k.tab_focus || kit_focus_visible().value_or(false);
  // ImGui clears HoveredId at each new frame and items set it as they run, so before the block has
  // run it is the previous frame's id that tells whether the pointer is on one of its items.
  for (const auto& f : focus) {
    if ((f.id == g.NavId && keyboard_focus) || f.id == g.HoveredId || f.id == g.HoveredIdPreviousFrame ||
        f.id == k.pending_editor_focus)
      return true;
  }
  return false;
}

bool pointer_over(const ImRect& area) {
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&m)) return false;
  ImRect grown = area;
  // The margin makes the block run slightly early: an area ending at x 100 still counts as touched
  // with the pointer at 101.
  grown.Expand(2.0f);
  return grown.Contains(m);
}

}  // namespace

// The key must cover everything the callback reads that Place does not hold; a change left out of
// it leaves the old picture on screen.
void RetainedBlock::show(std::uint64_t key, const std::function<void()>& draw) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  ImDrawList* list = w->DrawList;
  auto& k = detail::kit();
  const Place place = place_now();
  put_back_ = false;

  // Where indices are 16 bits wide, the block must also fit below vertex 65536: at 65000 with 600
  // more vertices it is drawn anew.
  if (kept_ && kept_->valid && kept_->key == key && kept_->place == place && !pointer_over(kept_->area) &&
      !block_engaged(kept_->focus) &&
      (sizeof(ImDrawIdx) > 2 || list->_VtxCurrentIdx + kept_->vertices.size() < (1u << 16))) {
    const Kept& kept = *kept_;
    const int nv = static_cast<int>(kept.vertices.size());
    const int ni = static_cast<int>(kept.indices.size());
    if (nv > 0 && ni > 0) {
      list->PrimReserve(ni, nv);
      // Stored indices count from the block's first vertex: with base 120, index 3 becomes 123.
      const unsigned int base = list->_VtxCurrentIdx;
      std::memcpy(list->_VtxWritePtr, kept.vertices.data(), sizeof(ImDrawVert) * static_cast<std::size_t>(nv));
      for (int i = 0; i < ni; ++i) list->_IdxWritePtr[i] = static_cast<ImDrawIdx>(base + kept.indices[i]);
      list->_VtxWritePtr += nv;
      list->_IdxWritePtr += ni;
      list->_VtxCurrentIdx += static_cast<unsigned int>(nv);
    }
    if (k.recording) k.records.insert(k.records.end(), kept.records.begin(), kept.records.end());
    // Without these the block's items would drop out of this frame's focus order.
    k.focus_order.insert(k.focus_order.end(), kept.focus.begin(), kept.focus.end());
    k.record_widget = kept.record_widget;
    k.record_role = kept.record_role;
    k.record_rect = kept.record_rect;
    w->DC.CursorPos = kept.cursor;
    w->DC.CursorPosPrevLine = kept.prev_line_cursor;
    w->DC.CursorMaxPos = ImMax(w->DC.CursorMaxPos, kept.max_pos);
    w->DC.IdealMaxPos = ImMax(w->DC.IdealMaxPos, kept.ideal_max_pos);
    w->DC.CurrLineSize = kept.line_size;
    w->DC.PrevLineSize = kept.prev_line_size;
    w->DC.CurrLineTextBaseOffset = kept.line_base;
    w->DC.PrevLineTextBaseOffset = kept.prev_line_base;
    g.LastItemData = kept.last_item;
    put_back_ = true;
    return;
  }

  // Drawn: what it adds is watched, and kept when it can be put back as it stands.
  if (kept_) kept_->valid = false;
  const int vtx0 = list->VtxBuffer.Size, idx0 = list->IdxBuffer.Size, cmds0 = list->CmdBuffer.Size;
  const unsigned int base0 = list->_VtxCurrentIdx;
  const unsigned int offset0 = list->_CmdHeader.VtxOffset;
  const int windows0 = g.WindowsActiveCount;
  const std::size_t focus0 = k.focus_order.size(), records0 = k.records.size(), modals0 = k.modals.size();
  const std::size_t toasts0 = k.toast_keep_clear.size();
  // A rise in this count shows that the block wants another frame, as an animation does; putting
  // back a copy would freeze it.
  const std::uint64_t repaints0 = k.repaint_asks;
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  const int fg0 = fg->VtxBuffer.Size, bg0 = bg->VtxBuffer.Size;
  const int popups0 = g.OpenPopupStack.Size;
  // The block's own extent: the window's is put back around it.
  const ImVec2 max0 = w->DC.CursorMaxPos, ideal0 = w->DC.IdealMaxPos;
  // Starting from the cursor, the maximum reached is the block's alone: with a window extent of
  // 500 and a block ending at 300, 300 is kept.
  w->DC.CursorMaxPos = w->DC.CursorPos;
  w->DC.IdealMaxPos = w->DC.CursorPos;

  draw();

  const ImVec2 block_max = w->DC.CursorMaxPos, block_ideal = w->DC.IdealMaxPos;
  w->DC.CursorMaxPos = ImMax(max0, block_max);
  w->DC.IdealMaxPos = ImMax(ideal0, block_ideal);

  // A new draw command or vertex offset means that the vertices alone no longer describe the
  // block, as after a clip change inside it.
  const bool same_list = g.CurrentWindow == w && w->DrawList == list && list->CmdBuffer.Size == cmds0 &&
                         list->_CmdHeader.VtxOffset == offset0 && list->_Splitter._Current == place.channel &&
                         list->_Splitter._Count == place.channels && list->VtxBuffer.Size >= vtx0 &&
                         list->IdxBuffer.Size >= idx0;
  // Windows, popups, modals and foreground or background painting lie outside the copied ranges,
  // so putting the block back would lose them.
  const bool quiet = g.WindowsActiveCount == windows0 && k.modals.size() == modals0 &&
                     k.toast_keep_clear.size() == toasts0 && k.repaint_asks == repaints0 && fg->VtxBuffer.Size == fg0 &&
                     bg->VtxBuffer.Size == bg0 && g.OpenPopupStack.Size == popups0 && k.focus_order.size() >= focus0 &&
                     k.records.size() >= records0;
  // The old block was marked invalid above, so the next show runs the callback again.
  if (!same_list || !quiet) return;
  // Where it painted and laid out its items, and whether every index is one of its own
  // vertices, read in place: a block drawn under the pointer (its hover marks are not for
  // keeping) or holding an item the user is on is not copied.
  ImRect area(place.cursor, ImVec2(std::max(place.cursor.x, w->WorkRect.Max.x), w->DC.CursorPos.y));
  area.Add(block_max);
  for (int i = vtx0; i < list->VtxBuffer.Size; ++i) area.Add(list->VtxBuffer.Data[i].pos);
  if (pointer_over(area)) return;
  // An index below base0 points at a vertex of earlier content, which cannot be moved along with
  // the block, and the subtraction below would wrap.
  for (int i = idx0; i < list->IdxBuffer.Size; ++i) {
    if (list->IdxBuffer.Data[i] < base0) return;
  }
  const auto focus_begin = k.focus_order.begin() + static_cast<std::ptrdiff_t>(focus0);
  if (block_engaged({focus_begin, k.focus_order.end()})) return;

  // Kept, in the buffers of the last time.
  if (!kept_) kept_ = std::make_unique<Kept>();
  Kept& kept = *kept_;
  kept.key = key;
  kept.place = place;
  kept.area = area;
  kept.vertices.assign(list->VtxBuffer.Data + vtx0, list->VtxBuffer.Data + list->VtxBuffer.Size);
  kept.indices.resize(static_cast<std::size_t>(list->IdxBuffer.Size - idx0));
  for (int i = idx0; i < list->IdxBuffer.Size; ++i) {
    kept.indices[static_cast<std::size_t>(i - idx0)] = static_cast<ImDrawIdx>(list->IdxBuffer.Data[i] - base0);
  }
  kept.records.assign(k.records.begin() + static_cast<std::ptrdiff_t>(records0), k.records.end());
  kept.focus.assign(focus_begin, k.focus_order.end());
  kept.record_widget = k.record_widget;
  kept.record_role = k.record_role;
  kept.record_rect = k.record_rect;
  kept.cursor = w->DC.CursorPos;
  kept.prev_line_cursor = w->DC.CursorPosPrevLine;
  // The block's own extent, not the merged one, or a window whose other content shrank would keep
  // its old size.
  kept.max_pos = block_max;
  kept.ideal_max_pos = block_ideal;
  kept.line_size = w->DC.CurrLineSize;
  kept.prev_line_size = w->DC.PrevLineSize;
  kept.line_base = w->DC.CurrLineTextBaseOffset;
  kept.prev_line_base = w->DC.PrevLineTextBaseOffset;
  kept.last_item = g.LastItemData;
  kept.valid = true;
}

}  // namespace vantry
