#include "vantry/events.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "backend/kit_context.hpp"
#include "vantry/memory.hpp"
#include "vantry/repaint.hpp"

namespace vantry {
namespace {

bool in_frame() { return GImGui != nullptr && GImGui->WithinFrameScope; }

// The modifier keys as their own press and release events last left them. ImGui keeps no state
// of its own for them: the flags are set anew every frame from this and the frame's key events.
struct Modifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
};
Modifiers& held_modifiers() {
  static Modifiers m;
  return m;
}
bool is_modifier(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER:
      return true;
    default:
      return false;
  }
}
void set_modifier(int key, bool down) {
  Modifiers& m = held_modifiers();
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: m.ctrl = down; break;
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: m.shift = down; break;
    case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: m.alt = down; break;
    case GLFW_KEY_LEFT_SUPER: case GLFW_KEY_RIGHT_SUPER: m.super = down; break;
    default: break;
  }
}

void take_back_from_imgui(int key) {
  if (!in_frame() || key < 0 || key >= 512) return;
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDownDuration[key] = -1.0f;
  io.KeysDown[key] = false;
  if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) io.NavInputs[ImGuiNavInput_Input] = 0;
  if (key == GLFW_KEY_DOWN) io.NavInputs[ImGuiNavInput_KeyDown_] = 0;
  if (key == GLFW_KEY_UP) io.NavInputs[ImGuiNavInput_KeyUp_] = 0;
  if (key == GLFW_KEY_ESCAPE) io.NavInputs[ImGuiNavInput_Cancel] = 0;
}

// A press of key k not consumed yet, with exactly `mods` (any mods when mods < 0).
bool is_open_press(const InputEvent& e, int k, int mods) {
  return e.type == EventType::key && e.down && !e.consumed && e.key == k && (mods < 0 || e.mods == mods);
}

// ImGui sees one pointer position and one state per button in a frame, and judges a press or a
// release by where the pointer is in that frame. So the mouse's events reach it in their order,
// and a frame takes them only up to the first that would change what an earlier one meant: a
// release of a button pressed in this frame, or a move after a press or a release. The rest
// wait for the next frame, which is asked for. A click on a slow frame thus still ends where
// its release happened, though the pointer was moved on before that frame was drawn.
void feed_mouse(ImGuiIO& io, detail::KitContext& kc, const std::vector<InputEvent>& events) {
  auto& waiting = kc.mouse_waiting;
  // While the pointer's events wait, here or behind a typed key, or come in this frame, the
  // platform's live pointer and buttons are ahead of what ImGui may see: ImGui goes on from what
  // it was fed, or a button pressed after typing would click before the text, and a release
  // would be judged where the pointer went after it.
  const auto is_mouse = [](const InputEvent& e) { return e.type == EventType::pointer || e.type == EventType::button; };
  if (!waiting.empty() || std::any_of(kc.input_waiting.begin(), kc.input_waiting.end(), is_mouse) ||
      std::any_of(events.begin(), events.end(), is_mouse)) {
    io.MousePos = kc.mouse_pos_fed;
    for (int b = 0; b < 5; ++b) io.MouseDown[b] = kc.mouse_down_fed[b];
  }
  for (const auto& e : events) {
    if (e.type == EventType::pointer) waiting.push_back(e);
    if (e.type != EventType::button) continue;
    const int b = static_cast<int>(e.button);
    if (b < 0 || b >= 5 || (e.down && e.consumed)) continue;
    waiting.push_back(e);
  }
  bool changed[5] = {};
  bool any_change = false;
  std::size_t taken = 0;
  for (; taken < waiting.size(); ++taken) {
    const InputEvent& e = waiting[taken];
    if (e.type == EventType::pointer) {
      if (any_change) break;
      io.MousePos = e.value;
      continue;
    }
    const int b = static_cast<int>(e.button);
    if (changed[b]) break;
    changed[b] = any_change = true;
    io.MouseDown[b] = e.down;
  }
  waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(taken));
  kc.mouse_pos_fed = io.MousePos;
  for (int b = 0; b < 5; ++b) kc.mouse_down_fed[b] = io.MouseDown[b];
  if (!waiting.empty()) kit_request_repaint_after(0);
}

// A frame's input ends after its first key press other than a modifier's or its first
// character; everything after it (keys, characters and the pointer's events alike, so a click
// after typing still comes after the text) waits for the next frame, in front of that frame's
// own events. The modifiers pressed before such a key are in this frame with it, and their
// releases after it in the next.
void hold_after_first_key(detail::KitContext& kc) {
  auto& list = kc.events;
  list.put_in_front(std::exchange(kc.input_waiting, {}));
  const auto& events = list.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    const bool ends = (e.type == EventType::key && e.down && !is_modifier(e.key)) || e.type == EventType::character;
    if (!ends) continue;
    kc.input_waiting = list.split_off(i + 1);
    break;
  }
  if (!kc.input_waiting.empty()) kit_request_repaint_after(0);
}

}  // namespace

std::vector<InputEvent> EventList::split_off(std::size_t at) {
  if (at >= events_.size()) return {};
  std::vector<InputEvent> rest(events_.begin() + static_cast<std::ptrdiff_t>(at), events_.end());
  events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(at), events_.end());
  return rest;
}

void EventList::put_in_front(std::vector<InputEvent> waiting) {
  if (waiting.empty()) return;
  waiting.insert(waiting.end(), events_.begin(), events_.end());
  events_ = std::move(waiting);
}

bool kit_keys_waiting() {
  return std::any_of(detail::kit().input_waiting.begin(), detail::kit().input_waiting.end(), [](const InputEvent& e) {
    return (e.type == EventType::key && e.down) || e.type == EventType::character;
  });
}

void EventList::key(int k, bool down, int mods, bool repeat) {
  InputEvent e;
  e.type = EventType::key;
  e.key = k;
  e.down = down;
  e.mods = mods;
  e.repeat = repeat;
  push(e);
}
void EventList::character(unsigned cp) {
  InputEvent e;
  e.type = EventType::character;
  e.codepoint = cp;
  push(e);
}
void EventList::button(MouseButton b, bool down) {
  InputEvent e;
  e.type = EventType::button;
  e.button = b;
  e.down = down;
  push(e);
}
void EventList::scroll(float dx, float dy) {
  InputEvent e;
  e.type = EventType::scroll;
  e.value = {dx, dy};
  push(e);
}
void EventList::pointer(ImVec2 pos) {
  InputEvent e;
  e.type = EventType::pointer;
  e.value = pos;
  push(e);
}

bool EventList::key_pressed(int k, int mods) const {
  return std::any_of(events_.begin(), events_.end(),
                     [&](const InputEvent& e) { return is_open_press(e, k, mods) && !e.claimed; });
}

// A claim only hides a press from key_pressed: taking a claimed press is consuming it.
bool EventList::take_claimed_press(int k, int mods) { return consume_key_press(k, mods); }

bool EventList::consume_key_press(int k, int mods) {
  bool any = false;
  for (auto& e : events_) {
    if (is_open_press(e, k, mods)) {
      e.consumed = true;
      any = true;
    }
  }
  if (any) take_back_from_imgui(k);
  return any;
}

bool EventList::any_button_press() const {
  return std::any_of(events_.begin(), events_.end(),
                     [](const InputEvent& e) { return e.type == EventType::button && e.down; });
}

EventList& kit_events() { return detail::kit().events; }

void kit_set_glfw_key_map(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
  io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
  io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
  io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
  io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
  io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
  io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
  io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// The palette's keys: Down, Ctrl+J, Up, Home, End, Enter and (with no popup open) Escape.
static bool palette_key(const InputEvent& e, bool escape) {
  switch (e.key) {
    case GLFW_KEY_DOWN: case GLFW_KEY_UP: case GLFW_KEY_HOME: case GLFW_KEY_END: case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
      return true;
    case GLFW_KEY_J: return e.mods == kModCtrl;
    case GLFW_KEY_ESCAPE: return escape;
    default: return false;
  }
}

void kit_feed_imgui() {
  ImGuiIO& io = ImGui::GetIO();
  auto& list = kit_events();
  auto& kc = detail::kit();
  kc.popup_open_at_feed = GImGui != nullptr && GImGui->OpenPopupStack.Size > 0;
  hold_after_first_key(kc);
  if (kc.palette_shown) {
    for (auto& e : const_cast<std::vector<InputEvent>&>(list.events()))
      if (e.type == EventType::key && palette_key(e, !kc.popup_open_prev)) e.claimed = true;
  }
  feed_mouse(io, kc, list.events());
  for (const auto& e : list.events()) {
    switch (e.type) {
      case EventType::key:
        if (e.key < 0 || e.key >= 512) break;
        // Tab moves the kit's own focus order; it is not handed to ImGui.
        if (e.key == GLFW_KEY_TAB) break;
        set_modifier(e.key, e.down);
        if (e.consumed || e.claimed) break;
        io.KeysDown[e.key] = e.down;
        break;
      case EventType::character:
        if (!e.consumed && e.codepoint >= 0x20) io.AddInputCharacter(e.codepoint);
        break;
      case EventType::button:
      case EventType::pointer:
        break;
      case EventType::scroll:
        if (e.consumed) break;
        io.MouseWheelH += e.value.x;
        io.MouseWheel += e.value.y;
        break;
    }
  }
  // Modifier flags: the held modifier keys, and for this frame the mods of its key presses (a
  // modifier pressed before the window had the focus sends no event of its own).
  const Modifiers& held = held_modifiers();
  io.KeyCtrl = held.ctrl;
  io.KeyShift = held.shift;
  io.KeyAlt = held.alt;
  io.KeySuper = held.super;
  for (const auto& e : list.events()) {
    if (e.type != EventType::key || !e.down) continue;
    io.KeyCtrl = io.KeyCtrl || (e.mods & kModCtrl);
    io.KeyShift = io.KeyShift || (e.mods & kModShift);
    io.KeyAlt = io.KeyAlt || (e.mods & kModAlt);
  }
}

void kit_begin_frame() {
  auto& k = detail::kit();
  k.record_widget = 0;
  k.record_role = {};
  k.record_rect.reset();
  k.palette_shown_prev = k.palette_shown;
  k.palette_shown = false;
  k.popup_open_prev = GImGui->OpenPopupStack.Size > 0;
  std::swap(k.modals, k.modals_prev);
  k.modals.clear();
  std::swap(k.focus_order, k.focus_order_prev);
  k.focus_order.clear();
  k.modal_window_prev = std::exchange(k.modal_window, nullptr);
  k.toast_keep_clear.clear();
  k.focus_shown_prev = std::exchange(k.focus_shown, false);
  // Tab and Shift+Tab move keyboard focus along last frame's order of focusable kit items.
  bool tab = false, back = false;
  for (auto& e : k.events.events()) {
    if (e.type == EventType::button && e.down) k.tab_focus = false;
    if (e.type == EventType::key && e.down && !e.consumed && e.key == GLFW_KEY_TAB) {
      tab = true;
      back = (e.mods & kModShift) != 0;
    }
  }
  // While a modal shows, Tab keeps to its own items (its child windows and the popups it
  // opened included): the windows behind it are out of reach.
  std::vector<detail::FocusItem> order = tab ? k.focus_order_prev : std::vector<detail::FocusItem>{};
  if (ImGuiWindow* modal = k.modal_window_prev; tab && modal != nullptr) {
    std::erase_if(order, [modal](const detail::FocusItem& f) {
      if (f.window == nullptr) return true;
      const ImGuiWindow* root = f.window->RootWindow;
      return root != modal && (root->Flags & ImGuiWindowFlags_Popup) == 0;
    });
  }
  if (tab && !order.empty()) {
    ImGuiContext& g = *GImGui;
    // While no focus ring shows, the focus ImGui placed by itself (on a window's first item)
    // is not the user's: the first Tab starts at the first item.
    bool visible = kit_focus_visible().value_or(false);
    ImGuiID current = g.ActiveId != 0 ? g.ActiveId : (visible ? g.NavId : 0);
    int n = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
      if (order[i].id == current) at = i;
    int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
    const auto& item = order[next];
    k.tab_focus = true;
    if (g.ActiveId != 0) ImGui::ClearActiveID();
    if (item.editor) {
      k.pending_editor_focus = item.id;
    } else if (item.window != nullptr) {
      ImGui::FocusWindow(item.window);
      ImGui::SetFocusID(item.id, item.window);
      g.NavDisableHighlight = false;
      g.NavDisableMouseHover = false;
    }
  }
}

void kit_end_frame() { kit_events().clear(); }

void kit_new_frame() {
  kit_feed_imgui();
  ImGui::NewFrame();
  kit_begin_frame();
}

void kit_track_focus_visible() {
  bool nav = false, pointer = false;
  for (auto& e : kit_events().events()) {
    if (e.type == EventType::key && e.down &&
        (e.key == GLFW_KEY_DOWN || e.key == GLFW_KEY_UP || e.key == GLFW_KEY_LEFT || e.key == GLFW_KEY_RIGHT ||
         e.key == GLFW_KEY_TAB))
      nav = true;
    if (e.type == EventType::button && e.down) pointer = true;
  }
  if (nav || pointer) kit_memory_set<bool>(kit_global_id("vantry-ui-focus-visible"), nav && !pointer);
}

bool kit_keyboard_focus_shown() {
  const auto& k = detail::kit();
  return k.tab_focus && kit_focus_visible().value_or(false) && (k.focus_shown || k.focus_shown_prev);
}

std::optional<bool> kit_focus_visible() { return kit_memory_get<bool>(kit_global_id("vantry-ui-focus-visible")); }

}  // namespace vantry
