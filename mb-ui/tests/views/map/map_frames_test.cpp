// Headless frames of the map tab: the reload rule through the frames, Ctrl+S, the toolbar's
// three forms by width, Add register from the JSON tab, a refused cell, the JSON tab's colours and
// its lines drawn without a layout, and the CSV exchange through the file dialog and without one.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/map_json.hpp"
#include "views/map/csv_file.hpp"
#include "views/map/json_spans.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/map_view.hpp"
#include "registers.hpp"
#include "view_frames.hpp"
#include "vantry/heap_warmth.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

using test::reg;
using test::shows;

// Answers every dialog with one result, as a desktop's dialog would.
std::shared_ptr<korv_test::ScriptedDialogs> answering(korv::FileDialogResult result) {
  return std::make_shared<korv_test::ScriptedDialogs>(std::move(result));
}

std::shared_ptr<const DeviceMap> map_of(std::vector<MapRegister> registers) {
  DeviceMap map;
  map.title = "Bench";
  map.registers = std::move(registers);
  return std::make_shared<const DeviceMap>(std::move(map));
}

struct Fixture : test::ViewFrames {
  korv_test::TempDir dir;
  ModbusStore store;
  MapViewState view{"bench.mbmap.json", false, nullptr};
  std::shared_ptr<korv::FileDialogRunner> runner;
  bool key_left = false;  // whether Ctrl+S was still there after the tab

  explicit Fixture(std::vector<MapRegister> registers = {reg("setpoint", 20, DataTypeKind::I16)}) {
    store.maps_dir = dir.path();
    const auto map = map_of(std::move(registers));
    korv_test::write_file(dir / "bench.mbmap.json", write_device_map_json(*map));
    store.maps["bench.mbmap.json"] = MapEntry{map, std::nullopt};
    draw = [this](ModbusViewContext& ctx) {
      ctx.dialogs = runner;
      map_tab_view(ctx, view, store);
      key_left = vantry::kit_events().consume_key_press(GLFW_KEY_S, vantry::kModCtrl);
    };
  }
  MapTabModel& model() { return *view.model; }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& r : requests)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(n->title + " / " + n->detail);
    return out;
  }
  // Frames until a notice arrives (a dialog's worker answers on its own thread).
  bool wait_for_notice() {
    for (int i = 0; i < 400 && requests.empty(); ++i) {
      frame();
      if (requests.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !requests.empty();
  }
};

TEST(MapFrames, NewIndexEntryReplacesACleanCopyAndNeverADirtyOne) {
  Fixture f;
  f.frame();
  EXPECT_TRUE(shows("setpoint"));
  f.store.maps["bench.mbmap.json"] = MapEntry{map_of({reg("flow", 30)}), std::nullopt};
  f.frame();
  f.frame();
  EXPECT_TRUE(shows("flow"));
  EXPECT_FALSE(shows("setpoint"));
  f.model().editor.map->registers[0].unit = "l/s";
  f.model().editor.touch();
  f.store.maps["bench.mbmap.json"] = MapEntry{map_of({reg("other", 40)}), std::nullopt};
  f.frame();
  f.frame();
  EXPECT_TRUE(shows("flow"));
  EXPECT_FALSE(shows("other"));
  EXPECT_EQ(f.model().editor.map->registers[0].unit, "l/s");
  EXPECT_TRUE(f.view.unsaved);
}

TEST(MapFrames, ParseBannerAndAMissingFile) {
  Fixture f;
  f.store.maps["bench.mbmap.json"] = MapEntry{nullptr, std::string("map JSON: expected value at line 1 column 1")};
  f.frame();
  for (std::string_view text : {"The file does not parse:", "map JSON: expected value at line 1 column 1",
                                "Fix the JSON on disk",
                                "The map opens here once it parses; the folder is re-read when you come back."})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_FALSE(shows("Add register"));
  f.store.maps.clear();
  f.frame();
  EXPECT_TRUE(shows("Map file not found"));
  EXPECT_TRUE(shows("bench.mbmap.json is not in the maps folder any more."));
  f.store.maps["bench.mbmap.json"] = MapEntry{map_of({reg("back", 1)}), std::nullopt};
  f.frame();
  f.frame();
  EXPECT_TRUE(shows("back"));
}

TEST(MapFrames, CtrlSIsConsumedAndSavesOnlyEdits) {
  Fixture f;
  f.frame();
  const auto before = korv_test::read_file(f.dir / "bench.mbmap.json");
  f.ui.key(GLFW_KEY_S, GLFW_MOD_CONTROL);
  f.frame();
  EXPECT_FALSE(f.key_left);
  EXPECT_TRUE(f.requests.empty());
  EXPECT_EQ(korv_test::read_file(f.dir / "bench.mbmap.json"), before);

  f.model().editor.map->registers[0].unit = "degC";
  f.model().editor.touch();
  f.frame();
  f.ui.key(GLFW_KEY_S, GLFW_MOD_CONTROL);
  f.frame();
  EXPECT_FALSE(f.key_left);
  ASSERT_EQ(f.notices().size(), 1u);
  EXPECT_TRUE(f.notices()[0].starts_with("Map saved / ")) << f.notices()[0];
  EXPECT_TRUE(f.notices()[0].ends_with("bench.mbmap.json \u00B7 commit when ready")) << f.notices()[0];
  const auto back = read_device_map_json(korv_test::read_file(f.dir / "bench.mbmap.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registers[0].unit, "degC");
  EXPECT_FALSE(f.view.unsaved);
}

TEST(MapFrames, ToolbarFormsByWidth) {
  Fixture f;
  f.frame();
  MapHeaderWidths w;
  f.ui.frame([&] { w = map_header_widths(); });
  ASSERT_GT(w.left, 118);
  ASSERT_GT(w.full, 0);
  const float padding = 2 * ImGui::GetStyle().WindowPadding.x;
  const auto at_available = [&](float available) {
    f.width = available + 18 + padding;
    f.frame();
    f.frame();
    return f.model().toolbar_form;
  };
  EXPECT_EQ(at_available(w.left + w.full), ToolbarForm::Full);
  EXPECT_TRUE(shows("Import CSV"));
  EXPECT_TRUE(shows("Add register"));
  EXPECT_EQ(at_available(w.left + 156), ToolbarForm::Icons);
  EXPECT_FALSE(shows("Import CSV"));
  EXPECT_NE(vantry::kit_find_text(vantry::icon_glyph("file-input").view()), nullptr);
  EXPECT_EQ(at_available(w.left + 155), ToolbarForm::Compact);
  EXPECT_EQ(vantry::kit_find_text(vantry::icon_glyph("file-input").view()), nullptr);  // moved into "More"
  ASSERT_NE(vantry::kit_find_text(vantry::icon_glyph("ellipsis").view()), nullptr);
  // The menu holds Import CSV and Export CSV.
  const auto* more = vantry::kit_find_text(vantry::icon_glyph("ellipsis").view());
  f.ui.click({(more->min.x + more->max.x) / 2, (more->min.y + more->max.y) / 2}, f.body());
  f.frame();
  EXPECT_TRUE(shows("Import CSV"));
  EXPECT_TRUE(shows("Export CSV"));
}

TEST(MapFrames, AddRegisterOnTheJsonTabSwitchesToTable) {
  Fixture f(std::vector<MapRegister>{});
  f.frame();
  f.click("JSON");
  EXPECT_EQ(f.model().tab, MapEditorTab::Json);
  f.frame();
  EXPECT_TRUE(shows("\"registers\""));
  // Keys and strings are laid out in their highlight colours.
  const auto pal = vantry::palette_dark();
  ASSERT_TRUE(f.model().json);
  // Each line is drawn as its own layout would draw it (vantry::docview_paint_line).
  const JsonLines& lines = *f.model().json->lines;
  const auto colour_of = [&](std::string_view text) -> std::optional<vantry::Color> {
    for (std::size_t i = 0; i < lines.count(); ++i) {
      const std::string_view line = lines.line(i);
      if (line.find(text) == std::string_view::npos) continue;
      EXPECT_TRUE(shows(std::string(line))) << line;
      const auto spans = json_highlight_spans(line);
      for (const auto& section : vantry::docview_layout(line, line.size(), spans, vantry::monospace(12.5f), true, pal).sections)
        if (section.text == text) return section.color;
    }
    return std::nullopt;
  };
  EXPECT_EQ(colour_of("\"schema\""), pal[vantry::docview_kind_role(vantry::DocSpanKind::key)]);
  EXPECT_EQ(colour_of("\"Bench\""), pal[vantry::docview_kind_role(vantry::DocSpanKind::string)]);
  EXPECT_NE(colour_of("\"schema\""), colour_of("\"Bench\""));
  f.click("Add register");
  EXPECT_EQ(f.model().tab, MapEditorTab::Table);
  ASSERT_EQ(f.model().editor.map->registers.size(), 1u);
  const auto& added = f.model().editor.map->registers[0];
  EXPECT_EQ(added.name, "reg_0");
  EXPECT_EQ(added.kind, RegisterKind::Holding);
  EXPECT_EQ(added.address, 0);
  EXPECT_TRUE(f.view.unsaved);
}

// The JSON tab's frame measures none of the lines in view: they are drawn run by run, not laid
// out, so the glyphs the frame looks up are the chrome's, far fewer than the lines' characters.
TEST(MapFrames, TheJsonTabDrawsItsLinesWithoutLayingThemOut) {
  std::vector<MapRegister> registers;
  for (int i = 0; i < 400; ++i) registers.push_back(reg("flow_" + std::to_string(i), i));
  Fixture f(std::move(registers));
  f.frame();
  f.click("JSON");
  f.frame();
  const auto lookups = vantry::kit_text_glyph_lookups();
  f.frame();
  const auto looked_up = vantry::kit_text_glyph_lookups() - lookups;
  std::size_t lines = 0, characters = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find("\"address\": ") != std::string::npos) {
      ++lines;
      characters += r.text.size();
    }
  ASSERT_GT(lines, 20u);
  EXPECT_LT(looked_up, characters / 2) << lines << " lines of " << characters << " characters";
}

// The JSON tab's child starts with an empty draw list: its first frame of text sizes the list's
// buffers once for the lines in view instead of growing them step by step.
TEST(MapFrames, TheJsonTabsFirstFrameSizesItsDrawBuffersOnce) {
  std::vector<MapRegister> registers;
  for (int i = 0; i < 400; ++i) registers.push_back(reg("flow_" + std::to_string(i), i));
  Fixture f(std::move(registers));
  f.frame();
  struct Count {
    std::size_t large = 0;
    static void* alloc(std::size_t size, void* user) {
      if (size >= (std::size_t{32} << 10)) ++static_cast<Count*>(user)->large;
      return std::malloc(size);
    }
    static void release(void* p, void*) { std::free(p); }
  } count;
  ImGuiMemAllocFunc old_alloc = nullptr;
  ImGuiMemFreeFunc old_free = nullptr;
  void* old_user = nullptr;
  ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
  ImGui::SetAllocatorFunctions(&Count::alloc, &Count::release, &count);
  f.model().tab = MapEditorTab::Json;
  f.frame();
  ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
  ASSERT_TRUE(shows("{"));
  // The vertices and the indices, each once.
  EXPECT_LE(count.large, 2u);
}

// While a large map's JSON is written on its worker, the tab's frames warm the heap for the
// driver's data of a view of text, a step a frame, before the first frame that draws it.
TEST(MapFrames, TheJsonTabWarmsTheHeapWhileItsTextIsWritten) {
  std::vector<MapRegister> registers;
  for (int i = 0; i < 50'000; ++i) registers.push_back(reg("flow_" + std::to_string(i), i % 60'000));
  Fixture f(std::move(registers));
  f.frame();
  f.model().tab = MapEditorTab::Json;
  std::vector<std::size_t> warm{f.model().json_warmth.warm()};
  // Until the worker's text is there: a number of frames would end first on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!f.model().json && std::chrono::steady_clock::now() < deadline) {
    f.frame();
    warm.push_back(f.model().json_warmth.warm());
    std::this_thread::yield();
  }
  ASSERT_TRUE(f.model().json);
  EXPECT_TRUE(shows("{"));
  for (std::size_t i = 1; i < warm.size(); ++i) EXPECT_LE(warm[i] - warm[i - 1], std::size_t{1} << 20) << i;
  // A view of at least 900 by 500 points, in cells of the face's advance and line.
  EXPECT_GE(warm.back(), std::size_t{900 / 8} * (500 / 16) * vantry::kHeapBytesPerGlyph) << warm.size() << " frames";
  // Once the text shows, the frames warm no more.
  f.frame();
  EXPECT_EQ(f.model().json_warmth.warm(), warm.back());
}

TEST(MapFrames, ARefusedCellStaysOpenWithItsTextAndTheErrorFlag) {
  Fixture f;
  f.frame();
  f.frame();
  f.click("setpoint");
  f.frame();
  ASSERT_EQ(f.model().editor.cell_edit.row, std::optional<std::size_t>(0));
  // Replaces what the open cell holds and commits it.
  const auto retype = [&f](std::string_view text) {
    f.ui.key(GLFW_KEY_A, GLFW_MOD_CONTROL);
    f.frame();
    f.type(text);
    f.ui.key(GLFW_KEY_ENTER);
    f.frame();
    f.frame();
  };
  retype("two words");
  const auto& edit = f.model().editor.cell_edit;
  ASSERT_EQ(edit.row, std::optional<std::size_t>(0));
  EXPECT_TRUE(edit.error);
  EXPECT_EQ(edit.text, "two words");
  EXPECT_EQ(f.model().editor.map->registers[0].name, "setpoint");
  ASSERT_FALSE(f.notices().empty());
  EXPECT_EQ(f.notices().back(), "Not applied / a name is one word, e.g. temp_room");

  // The refused cell has the keys again: the next try is typed at once and applied.
  retype("two_words");
  EXPECT_EQ(f.model().editor.map->registers[0].name, "two_words");
  EXPECT_FALSE(f.model().editor.cell_edit.row);
  EXPECT_TRUE(f.model().editor.dirty);
}

TEST(MapFrames, ExportAndImportThroughTheDialog) {
  Fixture f;
  const auto chosen = f.dir / "chosen.csv";
  f.runner = answering(korv::FileDialogResult(std::optional<std::string>(chosen.string())));
  f.frame();
  f.click("Export CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "Map exported / " + display_path(chosen) + " \u00B7 1 rows") << f.notices().back();
  EXPECT_TRUE(korv_test::read_file(chosen).starts_with("address,name,label"));
  EXPECT_FALSE(f.model().dialog);

  korv_test::write_file(chosen, "address,name,type\r\n5,a,uint16\r\n6,b,uint16\r\n");
  f.requests.clear();
  f.click("Import CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "CSV imported / 2 registers from chosen.csv (unsaved)");
  EXPECT_EQ(f.model().editor.map->registers.size(), 2u);
  EXPECT_TRUE(f.view.unsaved);
  std::vector<std::string> titles;
  for (const auto& dialog : std::static_pointer_cast<korv_test::ScriptedDialogs>(f.runner)->asked()) titles.push_back(dialog.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Export map as CSV", "Import CSV into the map"}));
}

TEST(MapFrames, WithoutADialogTheCsvBesideTheMapIsUsed) {
  Fixture f;
  f.runner = answering(korv::FileDialogResult(std::unexpected("no dialog program")));
  f.frame();
  f.click("Import CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "No CSV to import / Put bench.csv in " + f.dir.path().string());
  f.requests.clear();
  f.click("Export CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_TRUE(std::filesystem::exists(f.dir / "bench.csv"));
  // A cancelled dialog changes nothing and says nothing.
  f.runner = answering(korv::FileDialogResult(std::optional<std::string>()));
  f.requests.clear();
  f.click("Import CSV");
  for (int i = 0; i < 40 && f.model().dialog; ++i) {
    f.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(f.model().dialog);
  EXPECT_TRUE(f.requests.empty());
}

TEST(MapFrames, ImportReadsPaddedAddressesAndTellsWhereToPutAnUnreadableCsv) {
  Fixture f;
  const auto chosen = f.dir / "chosen.csv";
  korv_test::write_file(chosen, "address,name\n0065535,top\n00040,low\n");
  f.runner = answering(korv::FileDialogResult(std::optional<std::string>(chosen.string())));
  f.frame();
  f.click("Import CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "CSV imported / 2 registers from chosen.csv (unsaved)");
  ASSERT_EQ(f.model().editor.map->registers.size(), 2u);
  EXPECT_EQ(f.model().editor.map->registers[0].address, 65535);
  EXPECT_EQ(f.model().editor.map->registers[1].address, 40);

  // Bytes that are not UTF-8 are a file that cannot be read: beside the map, the user is told
  // which file to put there, and the map stays as it was.
  korv_test::write_file(f.dir / "bench.csv", "address,name\n1,\xFF\xFE\n");
  f.runner = answering(korv::FileDialogResult(std::unexpected("no dialog program")));
  const auto counter = f.model().editor.change_counter;
  f.requests.clear();
  f.click("Import CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "No CSV to import / Put bench.csv in " + f.dir.path().string());
  EXPECT_EQ(f.model().editor.change_counter, counter);
  EXPECT_EQ(f.model().editor.map->registers.size(), 2u);

  // Chosen in a dialog, the same file is named by what is wrong with it.
  f.runner = answering(
      korv::FileDialogResult(std::optional<std::string>((f.dir / "bench.csv").string())));
  f.requests.clear();
  f.click("Import CSV");
  ASSERT_TRUE(f.wait_for_notice());
  EXPECT_EQ(f.notices().back(), "Could not import the CSV / the CSV text is not valid UTF-8 (byte 16)");
}

TEST(MapFrames, AnOpenDialogDisablesImportAndExport) {
  Fixture f;
  auto held = std::make_shared<korv_test::ScriptedDialogs>();  // held open, then cancelled
  held->hold();
  f.runner = held;
  f.frame();
  f.click("Import CSV");
  ASSERT_TRUE(f.model().dialog);
  EXPECT_EQ(f.model().dialog->kind, MapTabModel::DialogKind::Import);
  f.click("Export CSV");  // disabled while the import's dialog is open
  ASSERT_TRUE(f.model().dialog);
  EXPECT_EQ(f.model().dialog->kind, MapTabModel::DialogKind::Import);
  held->release();
  for (int i = 0; i < 200 && f.model().dialog; ++i) {
    f.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(f.model().dialog);
  EXPECT_TRUE(f.requests.empty());  // cancelled: nothing to say
}

TEST(MapJson, HighlightSpans) {
  using K = vantry::DocSpanKind;
  const std::string text = "{\n  \"a\" : \"x\\\"y\",\n  \"n\": -1.5e+3, \"t\": true}\u00E9";
  const auto spans = json_highlight_spans(text);
  std::vector<std::pair<std::string, K>> got;
  for (const auto& s : spans) got.emplace_back(text.substr(s.start, s.end - s.start), s.kind);
  const std::vector<std::pair<std::string, K>> expected{
      {"{", K::punct},     {"\n  ", K::plain}, {"\"a\"", K::key},    {" ", K::plain},     {":", K::punct},
      {" ", K::plain},     {"\"x\\\"y\"", K::string}, {",", K::punct}, {"\n  ", K::plain}, {"\"n\"", K::key},
      {":", K::punct},     {" ", K::plain},    {"-1.5e+3", K::number}, {",", K::punct},  {" ", K::plain},
      {"\"t\"", K::key},   {":", K::punct},    {" ", K::plain},      {"true", K::extra},  {"}\u00E9", K::punct},
  };
  EXPECT_EQ(got, expected);
  // Into a vector a line before left its spans in.
  std::vector<vantry::DocSpan> reused{{0, 99, K::comment}, {99, 100, K::plain}};
  json_highlight_spans(text, reused);
  EXPECT_EQ(reused, spans);
  // An unclosed string runs to the end of the text.
  const auto open = json_highlight_spans("\"abc\\");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].end, 5u);
  EXPECT_EQ(open[0].kind, K::string);
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

TEST(MapFrames, TheMoreMenuAtTheWindowsRightEdgeStaysInside) {
  Fixture f;
  MapHeaderWidths w;
  f.ui.frame([&] { w = map_header_widths(); });
  // The tab sits against the right edge of the window, narrow enough for the compact toolbar.
  const float narrow = w.left + 120 + 18 + 2 * ImGui::GetStyle().WindowPadding.x;
  const auto draw = f.draw;
  f.draw = [&, draw](ModbusViewContext& ctx) {
    ImGui::SetCursorScreenPos({1400 - narrow, 0});
    ImGui::BeginChild("right", {narrow, 600});
    draw(ctx);
    ImGui::EndChild();
  };
  f.frame();
  f.frame();
  ASSERT_EQ(f.model().toolbar_form, ToolbarForm::Compact);
  const auto* found = vantry::kit_find_text(vantry::icon_glyph("ellipsis").view());
  ASSERT_NE(found, nullptr);
  // The record is copied: the frames below record anew into the kit's list.
  const auto more = *found;
  f.ui.click({(more.min.x + more.max.x) / 2, (more.min.y + more.max.y) / 2}, f.body());
  f.frame();
  f.frame();
  for (const char* item : {"Import CSV", "Export CSV"}) {
    const auto* r = vantry::kit_find_text(item);
    ASSERT_NE(r, nullptr) << item;
    EXPECT_LE(r->max.x, 1400) << item << " inside the window";
    EXPECT_GE(r->min.y, more.max.y) << item << " below the button";
  }
}

}  // namespace
}  // namespace mb::ui
