// Without a file dialog the transfer uses the documents folder: numbered export files each
// with its notice, an import that says where to put the file and then reads it; and the
// dialog's drawing: row heights, the Import button's label and a disabled "Select all".
#include <gtest/gtest.h>

#include <condition_variable>

#include <GLFW/glfw3.h>

#include "korv_test/process.hpp"
#include "transfer_probe.hpp"
#include "dialogs/new_conn/host.hpp"
#include "actions/actions_list.hpp"

namespace fs = std::filesystem;
using mb_probe::TransferProbe;

namespace {

std::vector<std::string> notices(const std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests)
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(n->title + " / " + n->detail);
  return out;
}

const vantry::DrawRecord* text_record(TransferProbe& t, std::string_view text) { return t.find(text); }

// The dialog settled with a minute's patience: a loaded machine's worker threads answer late.
bool settled(TransferProbe& t) { return t.settle(std::chrono::seconds(60)); }
bool acted(TransferProbe& t, std::string_view action) { return t.act(action) || settled(t); }

// Whether the log gains a line holding `needle`: the logger writes its lines in batches, so the
// file is read until it holds it.
bool logged(std::string_view needle) {
  std::string seen;
  return korv_test::wait_until(
      [&] {
        seen += mb_probe::log_since_mark();
        return seen.find(needle) != std::string::npos;
      },
      std::chrono::seconds(60));
}

}  // namespace

TEST(MbTransferFallback, ExportNumbersItsFilesAndPostsANotice) {
  TransferProbe t;
  const fs::path docs = t.documents();
  std::vector<std::string> seen;
  for (const char* name : {"connections.json", "connections-2.json", "connections-3.json"}) {
    t.dialogs->fail("No file dialog program found (zenity or kdialog)");
    t.probe.requests.clear();
    if (!t.dialog()) {
      ASSERT_TRUE(acted(t, "export"));
    } else {
      ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
      ASSERT_TRUE(settled(t));
    }
    ASSERT_TRUE(fs::exists(docs / name)) << name;
    EXPECT_EQ(mb_probe::jq(docs / name, ".type", true), "Mb Vantry Connections");
    // The notice reached the shell with the next update.
    EXPECT_EQ(notices(t.probe.requests),
              std::vector<std::string>{"No file dialog on this desktop / Connections exported to " + (docs / name).string()});
    EXPECT_EQ(t.dialog()->export_report->path, docs / name);
  }
  EXPECT_TRUE(logged("no file dialog for the export: No file dialog program found (zenity or kdialog)"));
  // A dangling link counts as taken too.
  fs::create_symlink(docs / "nowhere", docs / "connections-4.json");
  EXPECT_EQ(mb::ui::free_export_path(docs), docs / "connections-5.json");
}

TEST(MbTransferFallback, ImportSaysWhereToPutTheFileThenReadsIt) {
  TransferProbe t;
  t.dialogs->fail("No file dialog program found (zenity or kdialog)");
  ASSERT_TRUE(acted(t, "import"));
  const std::string hint =
      "No file dialog on this desktop: put connections.json in " + t.documents().string() + " and choose again";
  EXPECT_EQ(t.dialog()->message, hint);
  // The footer cuts it to its width; the tooltip holds it whole.
  const auto shown = t.texts();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& s) {
    return s.starts_with("No file dialog on this desktop: put connections.json in ") && s.ends_with("\xE2\x80\xA6");
  })) << ::testing::PrintToString(shown);
  EXPECT_FALSE(t.dialog()->preview);
  EXPECT_TRUE(logged("no file dialog for the import: "));

  // The file put in place: with two rows to import (a summary and a map warning on one), one
  // that can't be imported, and one saved already.
  korv_test::write_file(t.documents() / "connections.json", R"({"type":"Mb Vantry Connections","version":1,"connections":[
    {"allow_broadcast":false,"color":"#fff","name":"North line","site":"bench",
     "devices":[{"unit":3,"name":"Tank","map_file":"tank.mbmap.json"}],
     "transport":{"type":"tcp","host":"10.0.0.7","port":502}},
    [],
    {"allow_broadcast":false,"color":"#fff","name":"South line","site":"bench","devices":[],
     "transport":{"type":"tcp","host":"10.0.0.8","port":502}},
    {"allow_broadcast":false,"color":"#fff","name":"Simulator","site":"bench","devices":[],
     "transport":{"type":"tcp","host":"10.0.0.9","port":502}}]})");
  t.dialogs->fail("The file dialog failed");
  ASSERT_TRUE(t.click("Choose file\xE2\x80\xA6"));
  ASSERT_TRUE(settled(t));
  ASSERT_TRUE(t.dialog()->preview) << t.dialog()->message.value_or("");
  EXPECT_FALSE(t.dialog()->message);
  t.frame();  // the dialog measured once, drawn in place

  const auto* north = text_record(t, "North line");
  const auto* unnamed = text_record(t, "(unnamed)");
  const auto* south = text_record(t, "South line");
  ASSERT_TRUE(north && unnamed && south) << ::testing::PrintToString(t.texts());
  EXPECT_NEAR(unnamed->min.y - north->min.y, 70.8f, 0.01f);  // summary and map warning
  EXPECT_NEAR(south->min.y - unnamed->min.y, 48.8f, 0.01f);  // can't import, no summary
  EXPECT_TRUE(t.find("needs attention"));
  EXPECT_TRUE(t.find("Map tank.mbmap.json is not in the maps folder"));
  EXPECT_TRUE(t.find("already saved"));
  EXPECT_TRUE(t.find("TCP \xC2\xB7 10.0.0.7:502"));
  EXPECT_TRUE(t.find("Import 2 connections"));
  EXPECT_TRUE(t.find("2 of 4 selected"));
  const auto* select = text_record(t, "Select all");
  ASSERT_NE(select, nullptr);
  const std::uint8_t enabled_alpha = select->color.a;

  // A file whose rows all can't be imported: "Select all" is disabled and the button too.
  korv_test::write_file(t.documents() / "connections.json",
                        R"({"type":"Mb Vantry Connections","version":1,"connections":[[],{"name":"x"}]})");
  t.dialogs->fail("The file dialog failed");
  ASSERT_TRUE(t.click("Choose another file\xE2\x80\xA6"));
  ASSERT_TRUE(settled(t));
  ASSERT_EQ(t.dialog()->preview->rows.size(), 2u);
  select = text_record(t, "Select all");
  ASSERT_NE(select, nullptr);
  EXPECT_LT(select->color.a, enabled_alpha);
  EXPECT_TRUE(t.find("0 of 2 selected"));
  EXPECT_TRUE(t.find("Import 0 connections"));
  ASSERT_TRUE(t.click("Select all"));
  EXPECT_TRUE(t.dialog()->preview->ticked.empty());
  ASSERT_TRUE(t.click("Import 0 connections"));  // disabled: nothing runs
  EXPECT_TRUE(t.dialog()->preview);
  EXPECT_FALSE(t.dialog()->import_report);
}

TEST(MbTransferFallback, BusyDialogDisablesItsControlsButCloses) {
  // A runner that never answers while the test looks.
  struct Hanging final : korv::FileDialogRunner {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    korv::FileDialogResult run(const korv::FileDialog&) override {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return release; });
      return std::optional<std::string>();
    }
  };
  auto hanging = std::make_shared<Hanging>();
  TransferProbe t;
  t.m().set_dialog_runner(hanging);
  t.m().run_action(t.probe.ctx, "import");
  t.frame();
  t.frame();
  ASSERT_NE(t.dialog(), nullptr);
  EXPECT_TRUE(t.dialog()->busy());
  ASSERT_TRUE(t.click("Include passwords (plaintext) in the exported file"));
  EXPECT_FALSE(t.dialog()->include_passwords);
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  EXPECT_TRUE(t.dialog()->busy());
  EXPECT_EQ(t.dialog()->pending->purpose, mb::ui::TransferRequest::import_file);
  // Escape closes it, busy or not.
  t.probe.ui->key(GLFW_KEY_ESCAPE);
  t.frame();
  EXPECT_EQ(t.dialog(), nullptr);
  {
    std::lock_guard lock(hanging->mutex);
    hanging->release = true;
  }
  hanging->cv.notify_all();
}

TEST(MbTransferFallback, CloseIconAndBackdropCloseTheDialog) {
  TransferProbe t;
  t.dialogs->cancel();
  ASSERT_TRUE(acted(t, "export"));
  ASSERT_NE(t.dialog(), nullptr);
  ASSERT_TRUE(t.click(vantry::icon_glyph("x").view()));
  EXPECT_EQ(t.dialog(), nullptr);

  t.dialogs->cancel();
  ASSERT_TRUE(acted(t, "import"));
  ASSERT_NE(t.dialog(), nullptr);
  t.probe.ui->click({4, 4}, [&] {
    t.m().update(t.probe.ctx, t.probe.gui);
    t.m().connection_dialog();
  });
  EXPECT_EQ(t.dialog(), nullptr);
}
