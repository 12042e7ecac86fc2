// The import/export dialog drawn headless: the mode switch with its glyphs, the caption and the
// dialogs' path field with "Browse…", and the export and import rows in scroll areas that are as
// high as their rows up to 180 and 220 points, the rows 6 and 8 points apart; a saved id's
// warning and Rename/Replace switch inside the row; the switch, "Select all" and the rows
// clicked through the pointer.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dialogs/transfer/transfer.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

const vantry::DrawRecord* shown(std::string_view text) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && !r.unshown && r.text == text) return &r;
  return nullptr;
}

struct Frames {
  vantry::HeadlessUi ui{{1280, 900}};
  TransferDialog dialog;
  TransferRun run;
  TransferContext context;
  bool open = true;
  Frames(TransferMode mode, std::size_t rows, bool conflicts) {
    dialog.mode = mode;
    dialog.path = "/srv/plant/opc-ui-connections.json";
    context.default_path = dialog.path;
    for (std::size_t i = 1; i <= rows; ++i) {
      const std::string name = "Line " + std::to_string(i);
      if (mode == TransferMode::Export) {
        dialog.export_rows.push_back({"line-" + std::to_string(i), name, true});
      } else {
        ImportRow row;
        row.profile = Profile::make_default();
        row.profile.id = "line-" + std::to_string(i);
        row.profile.name = name;
        row.conflict = conflicts && i % 2 == 0;
        dialog.import_rows.push_back(std::move(row));
      }
    }
    // The dialog shows once its measure held for a frame.
    for (int i = 0; i < 20 && (i == 0 || shown("Import / export connections") == nullptr); ++i)
      ui.frame([&] { open = connections_transfer_dialog(dialog, run, context, nullptr); });
  }
};

// Clicks in the middle of the shown text, through the pointer, and draws the frames after.
void click(Frames& f, std::string_view text) {
  const vantry::DrawRecord* r = shown(text);
  ASSERT_NE(r, nullptr) << text;
  const auto frame = [&] { f.ui.frame([&] { f.open = connections_transfer_dialog(f.dialog, f.run, f.context, nullptr); }); };
  f.ui.move({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2});
  frame();
  f.ui.press();
  frame();
  f.ui.release();
  frame();
}

TEST(EditorTransferFrames, TheModeSwitchTheCaptionAndThePathField) {
  for (const TransferMode mode : {TransferMode::Export, TransferMode::Import}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Frames f(mode, 2, false);
    ASSERT_TRUE(f.open);
    const vantry::Palette pal = vantry::kit_theme();
    const std::pair<std::string, std::string_view> items[] = {{std::string(vantry::icon_glyph("upload").view()), "Export"},
                                                              {std::string(vantry::icon_glyph("download").view()), "Import"}};
    for (const auto& [glyph, text] : items) {
      const vantry::DrawRecord* g = shown(glyph);
      const vantry::DrawRecord* label = shown(text);
      ASSERT_TRUE(g && label) << text;
      EXPECT_LT(g->max.x, label->min.x) << text;
    }
    const vantry::DrawRecord* caption =
        shown(mode == TransferMode::Export ? "Where to write the file" : "The connections file to read");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->font, vantry::kit_font_medium(12));
    EXPECT_EQ(caption->color, pal[vantry::Role::text]);
    // The dialogs' path field: the path in monospace, "Browse…" with its folder glyph.
    const vantry::DrawRecord* path = shown(f.dialog.path);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->font.family, vantry::monospace(12.5f).family);
    const vantry::DrawRecord* browse = shown("Browse\xE2\x80\xA6");
    const vantry::DrawRecord* folder = shown(vantry::icon_glyph("folder-open").view());
    ASSERT_TRUE(browse && folder);
    EXPECT_LT(folder->max.x, browse->min.x);
    EXPECT_GT(folder->min.x, path->max.x);
  }
}

TEST(EditorTransferFrames, RowsScrollPastTheirAreasHeight) {
  const struct {
    TransferMode mode;
    std::size_t rows;
    float gap, cap;
  } cases[] = {
      {TransferMode::Export, 3, 6, 180},
      {TransferMode::Export, 30, 6, 180},
      {TransferMode::Import, 3, 8, 220},
      {TransferMode::Import, 30, 8, 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << ", " << c.rows << " rows");
    Frames f(c.mode, c.rows, false);
    const vantry::DrawRecord* first = shown("Line 1");
    const vantry::DrawRecord* second = shown("Line 2");
    const vantry::DrawRecord* lock = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && !r.unshown && r.text.starts_with("The file holds sites")) lock = &r;
    ASSERT_TRUE(first && second && lock);
    // Rows 24 points high, `gap` apart.
    EXPECT_FLOAT_EQ(second->min.y - first->min.y, 24 + c.gap);
    const float row_top = (first->min.y + first->max.y) / 2 - 12;
    const float rows_height = static_cast<float>(c.rows) * (24 + c.gap) - c.gap;
    // What follows the area starts under the area: under the last row when they fit, else
    // under the cap; never further.
    const float area = std::min(rows_height, c.cap);
    EXPECT_GE(lock->min.y, row_top + area);
    EXPECT_LT(lock->min.y, row_top + area + 40);
    if (rows_height <= c.cap) {
      const vantry::DrawRecord* last = shown("Line " + std::to_string(c.rows));
      ASSERT_NE(last, nullptr);
      EXPECT_LT(last->max.y, lock->min.y);
    }
  }
}


// A row whose id is saved already carries the warning and the Rename/Replace switch after its
// name, 10 points apart; the other rows carry neither.
TEST(EditorTransferFrames, ASavedIdShowsTheWarningAndRenameOrReplace) {
  Frames f(TransferMode::Import, 3, true);  // the second row's id is saved
  const vantry::DrawRecord* second = shown("Line 2");
  ASSERT_NE(second, nullptr);
  std::vector<vantry::DrawRecord> notes, renames;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.unshown) continue;
    if (r.text == "id is saved already:") notes.push_back(r);
    if (r.text == "Rename") renames.push_back(r);
  }
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(notes[0].font.size, 11);
  EXPECT_EQ(notes[0].color, vantry::kit_theme()[vantry::Role::warning]);
  EXPECT_LT(notes[0].min.y, second->max.y);
  EXPECT_GT(notes[0].max.y, second->min.y);
  EXPECT_GE(notes[0].min.x, second->max.x + 10);
  EXPECT_GE(renames[0].min.x, notes[0].max.x + 10);
  // The switch stands inside the dialog: left of the footer's button, at the dialog's right.
  const vantry::DrawRecord* replace_label = shown("Replace");
  const vantry::DrawRecord* primary = shown("Import 3");
  ASSERT_TRUE(replace_label && primary);
  EXPECT_LT(replace_label->max.x, primary->max.x);
  // Rename is chosen until the user picks Replace.
  EXPECT_FALSE(f.dialog.import_rows[1].replace);
  click(f, "Replace");
  EXPECT_TRUE(f.dialog.import_rows[1].replace);
  EXPECT_FALSE(f.dialog.import_rows[0].replace);
  EXPECT_TRUE(f.open);
}

// The mode switch, "Select all" and a row's checkbox answer the pointer; the footer counts
// the rows ticked.
TEST(EditorTransferFrames, TheDrawnSwitchSelectAllAndARow) {
  Frames f(TransferMode::Export, 3, false);
  f.dialog.status = "Could not export: disk full";
  click(f, "Import");
  EXPECT_EQ(f.dialog.mode, TransferMode::Import);
  EXPECT_EQ(f.dialog.path, "");
  EXPECT_FALSE(f.dialog.status);
  EXPECT_NE(shown("Read file"), nullptr);
  click(f, "Export");
  EXPECT_EQ(f.dialog.mode, TransferMode::Export);
  EXPECT_EQ(f.dialog.path, f.context.default_path);
  EXPECT_NE(shown("Export 3"), nullptr);
  click(f, "Select all");
  for (const ExportRow& r : f.dialog.export_rows) EXPECT_FALSE(r.selected) << r.name;
  EXPECT_NE(shown("Export 0"), nullptr);
  click(f, "Line 2");
  EXPECT_TRUE(f.dialog.export_rows[1].selected);
  EXPECT_FALSE(f.dialog.export_rows[0].selected);
  EXPECT_NE(shown("Export 1"), nullptr);
  EXPECT_TRUE(f.open);
}

}  // namespace
}  // namespace opc::ui
