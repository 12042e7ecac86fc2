// The page's layout memo: one hash map per thread keyed by every field of the job that the
// layout reads, emptied when the ImGui context, the fonts' content scale or their baked glyphs
// change (a text laid out before its script's glyphs were baked has the missing box's widths) or when it
// has grown past its bound by the start of a frame (texts such as clocks change every second).
#include "views/device/text/galley_memo.hpp"

#include <cstring>
#include <string>
#include <unordered_map>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"

namespace mb::ui {

namespace {

constexpr std::size_t memo_bound = 4096;

struct Memo {
  ImGuiContext* context = nullptr;
  float scale = 0;
  std::uint64_t fonts = 0;
  int frame = -1;
  std::unordered_map<std::string, vantry::Galley> layouts;
  std::string key;  // scratch
};

Memo& memo() {
  thread_local Memo m;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const float scale = vantry::kit_fonts_content_scale();
  const std::uint64_t fonts = vantry::kit_fonts_generation();
  const int frame = ImGui::GetFrameCount();
  // Emptied only between frames, so every layout handed out holds until the frame ends (glyphs
  // are baked between frames too).
  if (m.context != ctx || m.scale != scale || m.fonts != fonts || (frame != m.frame && m.layouts.size() >= memo_bound)) {
    m.layouts.clear();
    m.context = ctx;
    m.scale = scale;
    m.fonts = fonts;
  }
  m.frame = frame;
  return m;
}

template <class T>
void put(std::string& key, const T& v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  key.append(bytes, sizeof(T));
}

void put_text(std::string& key, std::string_view text) {
  put(key, text.size());
  key.append(text);
}

void put_font(std::string& key, vantry::FontId font, vantry::Color colour) {
  put(key, static_cast<int>(font.family));
  put(key, font.size);
  put(key, colour.r);
  put(key, colour.g);
  put(key, colour.b);
  put(key, colour.a);
}

void one_text_key(std::string& key, char tag, std::string_view text, vantry::FontId font, vantry::Color colour) {
  key.clear();
  key.push_back(tag);
  put_text(key, text);
  put_font(key, font, colour);
}

const vantry::Galley& remembered(Memo& m, auto&& lay_out) {
  auto it = m.layouts.find(m.key);
  if (it == m.layouts.end()) it = m.layouts.emplace(m.key, lay_out()).first;
  return it->second;
}

}  // namespace

const vantry::Galley& memo_layout(const vantry::TextJob& job) {
  Memo& m = memo();
  std::string& key = m.key;
  key.clear();
  key.push_back('J');
  for (const vantry::TextSection& s : job.sections) {
    put_text(key, s.text);
    put_font(key, s.font, s.color);
    put(key, s.leading_space);
    put(key, s.line_height);
    put(key, s.underline);
    put_font(key, {}, s.background);
    put(key, s.letter_spacing);
  }
  put(key, job.sections.size());
  put(key, job.wrap_width);
  put(key, job.max_rows);
  put(key, job.break_anywhere);
  put_text(key, job.overflow);
  put(key, job.newlines_start_rows);
  put(key, job.halign);
  return remembered(m, [&] { return vantry::kit_layout(job); });
}

const vantry::Galley& memo_layout_plain(std::string_view text, vantry::FontId font, vantry::Color colour) {
  Memo& m = memo();
  one_text_key(m.key, 'P', text, font, colour);
  return remembered(m, [&] { return vantry::kit_layout_plain(text, font, colour); });
}

const vantry::Galley& memo_layout_line(std::string_view text, vantry::FontId font, vantry::Color colour, float width) {
  Memo& m = memo();
  one_text_key(m.key, 'L', text, font, colour);
  put(m.key, width);
  return remembered(m, [&] { return vantry::kit_layout_text(text, font, colour, width); });
}

const vantry::Galley& memo_layout_wrapped(std::string_view text, vantry::FontId font, vantry::Color colour, float width) {
  Memo& m = memo();
  one_text_key(m.key, 'W', text, font, colour);
  put(m.key, width);
  return remembered(m, [&] { return vantry::kit_layout_wrapped(text, font, colour, width); });
}

}  // namespace mb::ui
