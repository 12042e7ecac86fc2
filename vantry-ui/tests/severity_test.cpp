// The glyph and colour role of each severity, and the marks the chip strip and the notice
// line draw from them in a headless frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vantry/buttons.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/rows.hpp"
#include "vantry/severity.hpp"
#include "vantry/theme.hpp"

using namespace vantry;

namespace {

struct Mark {
  // Only the chip strip takes a mark without a severity; the other tests skip it, because the
  // calls they make need a real one.
  std::optional<korv::Severity> severity;  // none: done
  IconText glyph;
  Role role;
};

// The chip strip test pairs this table with its notes by index, so both must keep the same order.
const Mark marks[] = {
    {std::nullopt, icon_glyph("check-circle-2"), Role::success},
    {korv::Severity::info, icon_glyph("info"), Role::link},
    {korv::Severity::warning, icon_glyph("alert-triangle"), Role::warning},
    {korv::Severity::error, icon_glyph("circle-x"), Role::danger},
};

// Returns the first text record in drawing order that starts left of left_of, or null. The pointer
// goes into the caller's vector and is good only while that vector lives unchanged.
const DrawRecord* text_after(const std::vector<DrawRecord>& records, std::string_view text, float left_of) {
  for (const auto& r : records)
    if (r.kind == DrawKind::text && r.text == text && r.min.x < left_of) return &r;
  return nullptr;
}

}  // namespace

TEST(Severity, GlyphAndRoleOfEach) {
  for (const Mark& m : marks) {
    if (!m.severity) continue;
    EXPECT_EQ(severity_glyph(*m.severity).view(), m.glyph.view()) << static_cast<int>(*m.severity);
    EXPECT_EQ(severity_role(*m.severity), m.role) << static_cast<int>(*m.severity);
  }
  EXPECT_TRUE(korv::graver(korv::Severity::error, korv::Severity::warning));
  EXPECT_TRUE(korv::graver(korv::Severity::warning, korv::Severity::info));
  // graver is strict: equal severities aren't graver than each other.
  EXPECT_FALSE(korv::graver(korv::Severity::info, korv::Severity::info));
}

TEST(Severity, ChipStripDrawsEachMarkInItsColour) {
  HeadlessUi ui;
  std::vector<StatusNote> notes;
  // The size is read before the push, so the texts run from note 0 upwards and each label can be
  // found by its own text.
  for (const Mark& m : marks) notes.push_back({"note " + std::to_string(notes.size()), m.severity});
  ui.frame([&] { kit_chip_strip(notes); });
  const Palette pal = palette_dark();
  for (std::size_t i = 0; i < std::size(marks); ++i) {
    const DrawRecord* label = kit_find_text(notes[i].text);
    ASSERT_NE(label, nullptr) << notes[i].text;
    // The mark sits just left of its text; only the grave ones keep the text colour.
    const DrawRecord* glyph = nullptr;
    // The window of 20 pt left of the label ties a glyph to its own note, so the same icon drawn
    // elsewhere doesn't count. If several fit, the last one drawn wins.
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::text && r.text == marks[i].glyph.view() && r.min.x < label->min.x &&
          r.min.x > label->min.x - 20)
        glyph = &r;
    ASSERT_NE(glyph, nullptr) << notes[i].text;
    EXPECT_EQ(glyph->color, pal[marks[i].role]) << notes[i].text;
    // Warning and error count as grave. Done has no severity and is tested first, so the optional
    // isn't read while empty.
    const bool grave = marks[i].severity && *marks[i].severity != korv::Severity::info;
    EXPECT_EQ(label->color, grave ? pal[Role::text] : pal[Role::text_muted]) << notes[i].text;
  }
}

TEST(Severity, NoticeDrawsTheGlyphOfItsSeverity) {
  // Accent is the role of none of the marks, which shows that the notice paints its glyph in the
  // colour it is handed and takes only the shape from the severity.
  const Color colour = palette_dark()[Role::accent];
  for (const Mark& m : marks) {
    if (!m.severity) continue;
    HeadlessUi ui;
    ui.frame([&] { kit_notice(*m.severity, colour, std::nullopt, "Map changed on disk"); });
    const DrawRecord* message = kit_find_text("Map changed on disk");
    ASSERT_NE(message, nullptr);
    // Looking only left of the message checks the glyph's place as well as its presence.
    const DrawRecord* glyph = text_after(kit_recorded(), m.glyph.view(), message->min.x);
    ASSERT_NE(glyph, nullptr) << static_cast<int>(*m.severity);
    EXPECT_EQ(glyph->color, colour);
  }
}
