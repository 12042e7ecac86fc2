#pragma once
// This frame's input events. The window's callbacks record them; the shell and widgets may
// consume a key press (before NewFrame or during the frame) so no widget drawn later sees
// it; ImGui is fed from the events nobody consumed. Key codes are GLFW's.
#include <cstddef>
#include <optional>
#include <vector>

#include <imgui.h>

struct GLFWwindow;

namespace vantry {

enum class EventType { key, character, button, scroll, pointer };

// A mouse button by GLFW's and ImGui's number; a mouse's extra buttons come as 3 and up.
enum class MouseButton : int { primary = 0, secondary = 1, middle = 2 };

inline constexpr int kModShift = 0x1, kModCtrl = 0x2, kModAlt = 0x4, kModSuper = 0x8;

struct InputEvent {
  EventType type = EventType::key;
  int key = 0;          // key: GLFW key code
  bool down = false;    // key and button: press (true) or release
  bool repeat = false;  // key: auto-repeat
  int mods = 0;         // key: kMod* bits
  unsigned codepoint = 0;
  MouseButton button = MouseButton::primary;
  ImVec2 value{0, 0};   // pointer: position; scroll: offsets
  bool consumed = false;
  bool claimed = false;  // kept for the command palette: only it may take the press
};

class EventList {
 public:
  void push(InputEvent e) { events_.push_back(e); }
  void key(int key, bool down, int mods = 0, bool repeat = false);
  void character(unsigned codepoint);
  void button(MouseButton button, bool down);
  void scroll(float dx, float dy);
  void pointer(ImVec2 pos);

  const std::vector<InputEvent>& events() const { return events_; }
  // Whether a press of `key` with exactly `mods` (or any mods when mods < 0) is in the list
  // and not consumed.
  bool key_pressed(int key, int mods = -1) const;
  // Marks every such press consumed; true when there was one. During a frame the press is
  // also taken back from ImGui, so widgets drawn later do not see it.
  bool consume_key_press(int key, int mods = -1);
  bool any_button_press() const;
  // Takes a press claimed for the palette (or not claimed and not consumed): consumes it.
  bool take_claimed_press(int key, int mods = -1);
  void clear() { events_.clear(); }
  // The events from `at` on leave the list, in their order, to wait for a later frame.
  std::vector<InputEvent> split_off(std::size_t at);
  // Events that waited go in front of this frame's, in their order.
  void put_in_front(std::vector<InputEvent> waiting);

 private:
  std::vector<InputEvent> events_;
};

// The event list of the current context.
EventList& kit_events();

// Feeds ImGui's IO from the events nobody consumed (call after the platform backend's
// NewFrame and before ImGui::NewFrame). ImGui 1.86's editor acts on one key press a frame and
// takes a frame's characters before its keys, so a frame's input ends after its first key
// press other than a modifier's, or its first character: what came after waits, in its order,
// for the next frame, which is asked for at once.
void kit_feed_imgui();
// Input came faster than the frames and waits for the next: a key press or a character.
bool kit_keys_waiting();
// After ImGui::NewFrame: the kit's Tab focus order and per-frame bookkeeping.
void kit_begin_frame();
// After the frame's Render: this frame's events are done.
void kit_end_frame();
// kit_feed_imgui, ImGui::NewFrame, kit_begin_frame.
void kit_new_frame();

// Installs GLFW callbacks that record into the event list (the ImGui GLFW backend is
// initialised with install_callbacks = false). Previously installed callbacks are chained.
void kit_install_glfw_callbacks(GLFWwindow* window);
// The ImGui key map with GLFW key codes (the GLFW backend sets the same at its init).
void kit_set_glfw_key_map(ImGuiIO& io);

// Focus visibility: updated from this frame's events, read by the focus rings.
void kit_track_focus_visible();
std::optional<bool> kit_focus_visible();
// An item holds the keyboard focus that Tab gave it (no pointer press since), with its ring
// shown, in this frame or the last: keys such as Enter are that item's, not a view's shortcut.
bool kit_keyboard_focus_shown();

}  // namespace vantry
