// The map tab's model: the reload rule, Save (atomic, mode kept) and Revert, the Diff tab's
// comparison and its single git run, the cached read plan, chips and longest address, and the
// toolbar's forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

#include "korv_test/temp_dir.hpp"
#include "mb/map_json.hpp"
#include "mb/plan.hpp"
#include "store/maps_folder.hpp"
#include "views/map/actions.hpp"
#include "views/map/map_tab.hpp"
#include "views/views.hpp"
#include "registers.hpp"

namespace mb::ui {
namespace {

using test::reg;

std::shared_ptr<const DeviceMap> map_of(std::vector<MapRegister> registers) {
  DeviceMap map;
  map.title = "Pump";
  map.registers = std::move(registers);
  return std::make_shared<const DeviceMap>(std::move(map));
}

// A map just large enough to be copied, checked and measured on workers: registers r0, r1 … at
// addresses 0, 1 …
std::shared_ptr<const DeviceMap> large_map() {
  std::vector<MapRegister> registers;
  for (std::size_t i = 0; i < chips_in_frame; ++i) registers.push_back(reg("r" + std::to_string(i), static_cast<std::uint16_t>(i)));
  return map_of(std::move(registers));
}

MapTabModel tab(std::string file = "pump.mbmap.json") {
  MapTabModel model;
  model.editor.file_name = std::move(file);
  return model;
}

TEST(MapTab, WhatTheTabShows) {
  auto model = tab();
  MapsIndex maps;
  EXPECT_EQ(sync_map_tab(model, maps), MapTabShows::NotFound);
  maps["pump.mbmap.json"] = MapEntry{nullptr, std::string("map JSON: expected value at line 1 column 1")};
  std::string error;
  EXPECT_EQ(sync_map_tab(model, maps, &error), MapTabShows::ParseBanner);
  EXPECT_EQ(error, "map JSON: expected value at line 1 column 1");
  maps["pump.mbmap.json"] = MapEntry{};
  EXPECT_EQ(sync_map_tab(model, maps, &error), MapTabShows::ParseBanner);
  EXPECT_EQ(error, "unknown error");
  // A working copy goes on being edited when the file stops parsing.
  maps["pump.mbmap.json"] = MapEntry{map_of({reg("a", 0)}), std::nullopt};
  EXPECT_EQ(sync_map_tab(model, maps), MapTabShows::Editor);
  maps["pump.mbmap.json"] = MapEntry{nullptr, std::string("map JSON: x")};
  EXPECT_EQ(sync_map_tab(model, maps), MapTabShows::Editor);
  EXPECT_EQ(model.editor.map->registers.size(), 1u);
}

TEST(MapTab, NewEntryReplacesACleanCopyAndNeverADirtyOne) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{map_of({reg("a", 0)}), std::nullopt}}};
  sync_map_tab(model, maps);
  EXPECT_EQ(model.editor.change_counter, 1u);
  sync_map_tab(model, maps);  // the same entry: no reload
  EXPECT_EQ(model.editor.change_counter, 1u);

  maps["pump.mbmap.json"] = MapEntry{map_of({reg("a", 0), reg("b", 1)}), std::nullopt};
  sync_map_tab(model, maps);
  EXPECT_EQ(model.editor.map->registers.size(), 2u);
  EXPECT_EQ(model.editor.source, maps["pump.mbmap.json"].map);

  NoticeSlot notice;
  map_register_action(notice, model.editor, AddRegister{});
  ASSERT_TRUE(model.editor.dirty);
  maps["pump.mbmap.json"] = MapEntry{map_of({}), std::nullopt};
  sync_map_tab(model, maps);
  EXPECT_EQ(model.editor.map->registers.size(), 3u);  // the edits stay
  EXPECT_NE(model.editor.source, maps["pump.mbmap.json"].map);
}

struct SavedFolder {
  korv_test::TempDir dir;
  ModbusStore store;
  MapTabModel model = tab();
  SavedFolder() {
    store.maps_dir = dir.path();
    korv_test::write_file(dir / "pump.mbmap.json", write_device_map_json(*map_of({reg("setpoint", 20)})));
    ::chmod((dir / "pump.mbmap.json").c_str(), 0640);
    store.maps["pump.mbmap.json"] = MapEntry{map_of({reg("setpoint", 20)}), std::nullopt};
    sync_map_tab(model, store.maps);
    model.editor.map->registers[0].unit = "degC";
    model.editor.touch();
    model.committed = std::make_shared<const std::string>("{}");
  }
};

TEST(MapTab, SaveWritesAtomicallyKeepsTheModeAndQueuesTheEngineReload) {
  SavedFolder f;
  NoticeSlot notice;
  std::vector<engine::ModbusEngineCommand> commands;
  const auto counter = f.model.editor.change_counter;
  save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "~/maps/pump.mbmap.json", commands);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Map saved");
  EXPECT_EQ(notice->detail, "~/maps/pump.mbmap.json · commit when ready");
  EXPECT_FALSE(f.model.editor.dirty);
  EXPECT_EQ(f.model.editor.change_counter, counter);  // the map's views stand
  EXPECT_FALSE(f.model.committed);  // fetched again after a save
  EXPECT_EQ(f.model.editor.source, f.store.maps["pump.mbmap.json"].map);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<engine::cmd::ReloadMap>(commands[0]).map_file, "pump.mbmap.json");

  const auto back = read_device_map_json(korv_test::read_file(f.dir / "pump.mbmap.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registers[0].unit, "degC");
  struct stat st{};
  ASSERT_EQ(::stat((f.dir / "pump.mbmap.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "pump.mbmap.json.tmp"));
  // The next frame keeps the saved copy: its entry is the source.
  sync_map_tab(f.model, f.store.maps);
  EXPECT_EQ(f.model.editor.change_counter, counter);
}

TEST(MapTab, SaveThatFailsPartWayLeavesTheOldFileWhole) {
  SavedFolder f;
  const auto before = korv_test::read_file(f.dir / "pump.mbmap.json");
  std::filesystem::create_directory(f.dir / "pump.mbmap.json.tmp");  // the temporary cannot be written
  NoticeSlot notice;
  std::vector<engine::ModbusEngineCommand> commands;
  save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "x", commands);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Could not save the map");
  EXPECT_FALSE(notice->detail.empty());
  EXPECT_TRUE(f.model.editor.dirty);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(korv_test::read_file(f.dir / "pump.mbmap.json"), before);
}

// The header works the map's plan out once per change of the map, and the next frame after an
// edit, a save or a reload from disk shows the plan of the map as it is then, never an older one;
// the engine's published reads are told from the map's own against that plan.
TEST(MapTab, ThePlanFollowsEveryChangeOfTheMap) {
  SavedFolder f;
  auto& editor = f.model.editor;
  const auto one = [](std::uint16_t start) { return std::vector<ReadRange>{{start, 1, RegisterKind::Holding}}; };
  engine::SharedModel shared;
  shared.connections.emplace_back().devices.emplace_back().map_file = "pump.mbmap.json";
  auto& polled_by_engine = shared.connections[0].devices[0].read_plan;
  const auto frame = [&] { return map_tab_polled_reads(f.model, shared); };

  // Unsaved edits: the map's own plan, worked out once for the state.
  EXPECT_EQ(map_tab_planned_reads(f.model), one(20));
  const auto* cached = &map_tab_planned_reads(f.model);
  EXPECT_EQ(&map_tab_planned_reads(f.model), cached);
  editor.map->registers[0].address = 30;  // an edit in place: the same count of registers
  editor.touch();
  EXPECT_EQ(map_tab_planned_reads(f.model), one(30));

  // Saved: the engine polls what was saved; its plan is the map's, so no other reads show.
  NoticeSlot notice;
  std::vector<engine::ModbusEngineCommand> commands;
  save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "x", commands);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(f.model.plan->counter, editor.change_counter) << "the saved map's plan stands: the map is the same";
  polled_by_engine = one(30);
  EXPECT_TRUE(frame().empty()) << "the plan of the map before its edit";
  EXPECT_EQ(f.model.plan->counter, editor.change_counter);
  polled_by_engine = one(20);
  EXPECT_EQ(frame(), one(20)) << "the engine still polls the older file";
  editor.map->registers[0].address = 35;
  editor.touch();
  EXPECT_TRUE(frame().empty()) << "unsaved edits";
  EXPECT_EQ(map_tab_planned_reads(f.model), one(35));

  // Reloaded from disk, where the file changed meanwhile: the plan of the file read.
  korv_test::write_file(f.dir / "pump.mbmap.json", write_device_map_json(*map_of({reg("setpoint", 40), reg("flow", 41)})));
  reload_map_tab(notice, f.model, f.store, commands);
  ASSERT_EQ(sync_map_tab(f.model, f.store.maps), MapTabShows::Editor);
  EXPECT_EQ(map_tab_planned_reads(f.model), (std::vector<ReadRange>{{40, 2, RegisterKind::Holding}}));
  polled_by_engine = {{40, 2, RegisterKind::Holding}};
  EXPECT_TRUE(frame().empty());
  polled_by_engine = {{40, 1, RegisterKind::Holding}, {41, 1, RegisterKind::Holding}};
  EXPECT_EQ(frame(), polled_by_engine) << "the engine split the file's read";
}

TEST(MapTab, RevertBringsBackTheSource) {
  SavedFolder f;
  f.model.editor.cell_edit.row = 0;
  f.model.editor.cell_edit.error = true;
  NoticeSlot notice;
  revert_map_tab(notice, f.model);
  EXPECT_EQ(f.model.editor.map->registers[0].unit, "");
  EXPECT_FALSE(f.model.editor.dirty);
  EXPECT_FALSE(f.model.editor.cell_edit.row);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Edits reverted");
  EXPECT_EQ(notice->detail, "pump.mbmap.json");
}

// A file changed on disk under unsaved edits is never written over unasked: Save writes nothing
// and marks the tab; the user's choice then either writes the edits over it or drops them for the
// file as it is on disk. The change is seen whether it reached the index first or only the disk.
TEST(MapTab, AFileChangedOnDiskIsWrittenOverOnlyByChoice) {
  enum class Seen : std::uint8_t { OnDisk, InTheIndex };
  for (const Seen seen : {Seen::OnDisk, Seen::InTheIndex}) {
    for (const SaveOver choice : {SaveOver::Unchanged, SaveOver::Anything}) {
      SCOPED_TRACE(testing::Message() << "seen " << int(seen) << " choice " << int(choice));
      SavedFolder f;
      const auto path = f.dir / "pump.mbmap.json";
      f.store.maps["pump.mbmap.json"] = read_map_entry(path);
      f.model = tab();
      sync_map_tab(f.model, f.store.maps);
      f.model.editor.map->registers[0].unit = "degC";
      f.model.editor.touch();
      const std::string outside = write_device_map_json(*map_of({reg("setpoint", 20), reg("outside", 21)}));
      korv_test::write_file(path, outside);
      if (seen == Seen::InTheIndex) f.store.maps["pump.mbmap.json"] = read_map_entry(path);
      sync_map_tab(f.model, f.store.maps);
      EXPECT_EQ(f.model.changed_on_disk, seen == Seen::InTheIndex);  // noticed before any Save

      NoticeSlot notice;
      std::vector<engine::ModbusEngineCommand> commands;
      save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "x", commands, map_file_stamp(path));
      EXPECT_FALSE(notice);
      EXPECT_TRUE(f.model.changed_on_disk);
      EXPECT_TRUE(f.model.editor.dirty);
      EXPECT_TRUE(commands.empty());
      EXPECT_EQ(korv_test::read_file(path), outside);

      if (choice == SaveOver::Anything) {
        save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "x", commands, std::nullopt, choice);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, "Map saved");
        EXPECT_FALSE(f.model.changed_on_disk);
        const auto back = read_device_map_json(korv_test::read_file(path));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->registers.size(), 1u);
        EXPECT_EQ(back->registers[0].unit, "degC");
        // The saved file is the one the editor read now: the next Save needs no choice.
        f.model.editor.touch();
        notice.reset();
        save_map_tab(notice, f.model, f.store.maps, map_file_saver(f.store), "x", commands, map_file_stamp(path));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, "Map saved");
      } else {
        reload_map_tab(notice, f.model, f.store, commands);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, "Map reloaded from disk");
        EXPECT_FALSE(f.model.changed_on_disk);
        EXPECT_FALSE(f.model.editor.dirty);
        sync_map_tab(f.model, f.store.maps);
        ASSERT_EQ(f.model.editor.map->registers.size(), 2u);
        EXPECT_EQ(f.model.editor.map->registers[0].unit, "");
        EXPECT_EQ(f.model.editor.map->registers[1].name, "outside");
        EXPECT_EQ(korv_test::read_file(path), outside);
        // The engine reads the file again only when the index had not yet taken it in.
        EXPECT_EQ(commands.size(), seen == Seen::OnDisk ? 1u : 0u);
      }
    }
  }
}

// Runs a worker's body at once, on the calling thread.
const ThreadStarter inline_thread = [](std::string, std::function<void()> body) -> std::expected<void, std::error_code> {
  body();
  return {};
};

// git runs on a worker: the pane has nothing to compare until it answers, and asks no more of it.
TEST(MapTab, TheCommittedTextIsReadOnAWorker) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{map_of({reg("setpoint", 20)}), std::nullopt}}};
  sync_map_tab(model, maps);
  std::vector<std::function<void()>> started;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    EXPECT_EQ(name, "mb-git-show");
    started.push_back(std::move(body));
    return {};
  };
  int runs = 0, repaints = 0;
  const ShowHead head = [&] { ++runs; return std::optional<std::string>(write_device_map_json(DeviceMap{})); };
  const auto repaint = [&] { ++repaints; };
  EXPECT_EQ(map_tab_diff(model, AddressNotation::Protocol, head, repaint, held), nullptr);
  EXPECT_EQ(map_tab_diff(model, AddressNotation::Protocol, head, repaint, held), nullptr);
  ASSERT_EQ(started.size(), 1U) << "one worker";
  EXPECT_EQ(runs, 0) << "git is not run in the frame";
  started[0]();
  EXPECT_EQ(repaints, 1);
  const DiffResult* result = map_tab_diff(model, AddressNotation::Protocol, head, repaint, held);
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(std::get<std::vector<DiffLine>>(*result).empty());
  EXPECT_EQ(diff_mode(model), DiffMode::Committed);
  EXPECT_EQ(runs, 1);

  // A worker that cannot start compares as without git.
  auto lone = tab();
  sync_map_tab(lone, maps);
  const ThreadStarter refused = [](std::string, std::function<void()>) -> std::expected<void, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  ASSERT_NE(map_tab_diff(lone, AddressNotation::Protocol, head, {}, refused), nullptr);
  EXPECT_EQ(diff_mode(lone), DiffMode::None);
}

TEST(MapTab, DiffRunsGitOnceAndFallsBackToTheSavedFile) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{map_of({reg("setpoint", 20)}), std::nullopt}}};
  sync_map_tab(model, maps);
  int runs = 0;
  const ShowHead none = [&] { ++runs; return std::optional<std::string>(); };
  for (int i = 0; i < 100; ++i) map_tab_diff(model, AddressNotation::Protocol, none, {}, inline_thread);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(diff_mode(model), DiffMode::None);
  EXPECT_TRUE(std::get<std::vector<DiffLine>>(*map_tab_diff(model, AddressNotation::Protocol, none, {}, inline_thread)).empty());

  model.editor.map->registers[0].unit = "degC";
  model.editor.touch();
  EXPECT_EQ(diff_mode(model), DiffMode::Unsaved);
  EXPECT_EQ(std::get<std::vector<DiffLine>>(*map_tab_diff(model, AddressNotation::Protocol, none, {}, inline_thread)).size(), 2u);
  EXPECT_EQ(runs, 1);

  auto committed = tab();
  sync_map_tab(committed, maps);
  const ShowHead head = [&] { ++runs; return std::optional<std::string>(write_device_map_json(DeviceMap{})); };
  const auto& lines = std::get<std::vector<DiffLine>>(*map_tab_diff(committed, AddressNotation::Protocol, head, {}, inline_thread));
  EXPECT_EQ(diff_mode(committed), DiffMode::Committed);
  EXPECT_FALSE(lines.empty());

  auto broken = tab();
  sync_map_tab(broken, maps);
  const ShowHead bad = [] { return std::optional<std::string>("{"); };
  const auto& error = std::get<std::string>(*map_tab_diff(broken, AddressNotation::Protocol, bad, {}, inline_thread));
  EXPECT_TRUE(error.starts_with("map JSON: ")) << error;
}

TEST(MapTab, ChipsAreCachedByCounterAndNotation) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{map_of({reg("a", 0)}), std::nullopt}}};
  sync_map_tab(model, maps);
  const auto* first = &map_tab_chips(model, AddressNotation::Protocol);
  const auto text = first->front().text;
  EXPECT_EQ(&map_tab_chips(model, AddressNotation::Protocol), first);
  EXPECT_NE(map_tab_chips(model, AddressNotation::Modicon).front().text, text);
}

// A frame's time for the snapshot that copies a large test map whole in one step, however slow
// the build.
constexpr std::chrono::nanoseconds whole_at_once = std::chrono::hours(1);

// A large map's file in a folder, and its tab once the working copy came from its worker (its
// snapshot copied whole in a frame).
struct LargeMapFolder {
  korv_test::TempDir dir;
  ModbusStore store;
  std::filesystem::path path;
  MapTabModel model = tab();
  void open() {
    store.maps_dir = dir.path();
    path = dir / "pump.mbmap.json";
    korv_test::write_file(path, write_device_map_json(*large_map()));
    store.maps["pump.mbmap.json"] = read_map_entry(path);
    sync_map_tab(model, store.maps);
    ASSERT_TRUE(model.copy_job);
    model.copy_job->map.wait();
    sync_map_tab(model, store.maps);
    ASSERT_TRUE(model.editor.map);
    model.snapshot_budget = whole_at_once;
  }
};

// A large map's save is written on a worker from a copy of the state saved: the folder's look
// leaves the file alone meanwhile; a save asked for while it runs waits for it and then writes
// the edits made in between; the file changed on disk stops a save before any worker starts.
TEST(MapTab, ALargeMapsSaveIsWrittenOnAWorkerAndASecondOneWaits) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  auto& [dir, store, path, model] = f;
  // The writers are held; any other worker (the replaced copy's release) runs at once.
  std::vector<std::function<void()>> workers;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    if (name == "mb-map-save") workers.push_back(std::move(body));
    else body();
    return {};
  };
  NoticeSlot notice;
  std::vector<engine::ModbusEngineCommand> commands;
  model.editor.map->registers[0].unit = "degC";
  model.editor.touch();
  step_map_snapshot(model, {}, held);  // the frame's snapshot of the edited map, whole at once
  request_map_save(notice, model, store, "x", commands, SaveOver::Unchanged, {}, held);
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_TRUE(map_save_under_way(model));
  EXPECT_FALSE(notice);
  // An edit and a second save while the first is written: no second worker yet.
  model.editor.map->registers[1].unit = "bar";
  model.editor.touch();
  request_map_save(notice, model, store, "x", commands, SaveOver::Unchanged, {}, held);
  EXPECT_EQ(workers.size(), 1u);
  take_map_save(notice, model, store, "x", commands, {}, held);
  EXPECT_FALSE(notice);  // still written
  workers[0]();
  EXPECT_TRUE(changed_map_names(store).empty()) << "the save's own write";
  take_map_save(notice, model, store, "x", commands, {}, held);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Map saved");
  auto back = read_device_map_json(korv_test::read_file(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registers[0].unit, "degC");
  EXPECT_EQ(back->registers[1].unit, "");  // the edit made meanwhile is the second save's
  EXPECT_EQ(store.maps["pump.mbmap.json"].stamp, map_file_stamp(path));
  ASSERT_EQ(commands.size(), 1u);
  // The waiting save starts in the next frame, from the snapshot of the edits of the meantime,
  // and the tab stays unsaved until it ends.
  EXPECT_TRUE(map_save_under_way(model));
  notice.reset();
  step_map_snapshot(model, {}, held);
  take_map_save(notice, model, store, "x", commands, {}, held);
  ASSERT_EQ(workers.size(), 2u);
  EXPECT_TRUE(model.editor.dirty);
  workers[1]();
  notice.reset();
  take_map_save(notice, model, store, "x", commands, {}, held);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Map saved");
  EXPECT_FALSE(model.editor.dirty);
  EXPECT_FALSE(map_save_under_way(model));
  back = read_device_map_json(korv_test::read_file(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registers[1].unit, "bar");
  EXPECT_EQ(model.editor.source, store.maps["pump.mbmap.json"].map);

  // Changed on disk under new edits: nothing is started until the user chooses.
  korv_test::write_file(path, write_device_map_json(*large_map()) + "\n");
  model.editor.map->registers[2].unit = "Pa";
  model.editor.touch();
  notice.reset();
  request_map_save(notice, model, store, "x", commands, SaveOver::Unchanged, {}, held);
  EXPECT_EQ(workers.size(), 2u);
  EXPECT_TRUE(model.changed_on_disk);
  EXPECT_FALSE(map_save_under_way(model));
  step_map_snapshot(model, {}, held);
  request_map_save(notice, model, store, "x", commands, SaveOver::Anything, {}, held);
  EXPECT_EQ(workers.size(), 3u);
}

// A large map with edits is copied a part a frame into the snapshot its workers read: with no
// time to spare, a run of registers a frame. Its chips and its save wait for the snapshot of
// the latest edit (an edit during the copy starts it again), so that the file holds that edit;
// the copy a save replaced and a snapshot no longer wanted are let go on a worker, and the
// map's cached views outlive the save.
TEST(MapTab, ALargeMapsEditsAreCopiedAPartAFrameForItsWorkers) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  auto& [dir, store, path, model] = f;
  model.snapshot_budget = std::chrono::nanoseconds(0);
  std::vector<std::string> started;
  std::vector<std::function<void()>> writers;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    started.push_back(name);
    if (name == "mb-map-save") writers.push_back(std::move(body));
    else body();
    return {};
  };
  int repaints = 0;
  const std::function<void()> repaint = [&] { ++repaints; };
  NoticeSlot notice;
  std::vector<engine::ModbusEngineCommand> commands;
  const std::weak_ptr<const DeviceMap> read = model.editor.source;
  const auto frame = [&] {
    step_map_snapshot(model, repaint, held);
    take_map_save(notice, model, store, "x", commands, repaint, held);
  };
  map_tab_chips(model, AddressNotation::Protocol);
  ASSERT_TRUE(model.chip_job);
  model.chip_job->chips.wait();
  const std::string chips = map_tab_chips(model, AddressNotation::Protocol).front().text;
  model.editor.map->registers[0].unit = "degC";
  model.editor.touch();
  frame();
  EXPECT_EQ(repaints, 1) << "a frame for the next part";
  request_map_save(notice, model, store, "x", commands, SaveOver::Unchanged, repaint, held);
  EXPECT_TRUE(writers.empty());
  EXPECT_TRUE(map_save_under_way(model));
  frame();
  EXPECT_TRUE(writers.empty());
  model.editor.map->registers[chips_in_frame - 1].unit = "bar";
  model.editor.touch();
  const auto counter = model.editor.change_counter;
  // 1,000 registers are four runs of 256, all copied again after the edit; the chips of the
  // state before stand meanwhile.
  for (int part = 1; part <= 3; ++part) {
    frame();
    EXPECT_TRUE(writers.empty()) << "part " << part;
    EXPECT_EQ(map_tab_chips(model, AddressNotation::Protocol).front().text, chips);
    EXPECT_FALSE(model.chip_job) << "part " << part;
  }
  EXPECT_EQ(started, std::vector<std::string>{"mb-map-free"}) << "the partial snapshot of the first edit";
  frame();
  ASSERT_EQ(writers.size(), 1u);
  map_tab_chips(model, AddressNotation::Protocol);
  EXPECT_TRUE(model.chip_job) << "the edited map's chips from its snapshot";
  model.chip_job->chips.wait();
  EXPECT_FALSE(notice);
  writers[0]();
  frame();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Map saved");
  EXPECT_FALSE(model.editor.dirty);
  EXPECT_FALSE(map_save_under_way(model));
  const auto back = read_device_map_json(korv_test::read_file(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registers[0].unit, "degC");
  EXPECT_EQ(back->registers[chips_in_frame - 1].unit, "bar");
  EXPECT_EQ(*back, *model.editor.map);
  EXPECT_EQ(started, (std::vector<std::string>{"mb-map-free", "mb-map-save", "mb-map-free"}));
  EXPECT_TRUE(read.expired()) << "the copy read from the file is let go";
  frame();
  EXPECT_FALSE(model.snapshot) << "no edits: no snapshot";
  EXPECT_EQ(model.editor.source, store.maps["pump.mbmap.json"].map);
  EXPECT_EQ(model.editor.change_counter, counter) << "the views made for the saved state stand";
}

// Between the tab's frames the snapshot is copied on a worker of its own, which asks for a
// frame once it is whole; the next frame's pause joins it, and a model that goes while it runs
// joins it first.
TEST(MapTab, ALargeMapsSnapshotIsCopiedBetweenFrames) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  auto& model = f.model;
  model.snapshot_budget = std::chrono::nanoseconds(0);
  std::promise<void> whole;
  std::atomic<int> repaints{0};
  const std::function<void()> repaint = [&] {
    if (repaints++ == 0) whole.set_value();
  };
  model.editor.map->registers[7].unit = "bar";
  model.editor.touch();
  pause_map_snapshot(model);
  step_map_snapshot(model);
  ASSERT_TRUE(model.snapshot);
  EXPECT_EQ(model.snapshot->next, 256u) << "one run in the frame";
  resume_map_snapshot(model, repaint);
  ASSERT_EQ(whole.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  pause_map_snapshot(model);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(model.snapshot->next, chips_in_frame);
  EXPECT_EQ(*model.snapshot->map, *model.editor.map);
  map_tab_chips(model, AddressNotation::Protocol);
  EXPECT_TRUE(model.chip_job) << "the chips of the whole snapshot";
  model.chip_job->chips.wait();

  // A whole snapshot, or one of an older change, starts no worker.
  resume_map_snapshot(model, repaint);
  EXPECT_FALSE(model.snapshot_worker);
  model.editor.touch();
  resume_map_snapshot(model, repaint);
  EXPECT_FALSE(model.snapshot_worker);

  auto going = std::make_unique<MapTabModel>(tab());
  going->editor.map = *f.store.maps["pump.mbmap.json"].map;
  going->editor.touch();
  step_map_snapshot(*going);
  resume_map_snapshot(*going);
  going.reset();  // joined before the map it copies goes
}

// Revert of a large map copies nothing in the frame: the edited copy is freed on a worker and
// the file's map is copied on one as when the tab opened, the tab having no map meanwhile.
TEST(MapTab, ALargeMapsRevertCopiesTheFileOnAWorker) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  auto& [dir, store, path, model] = f;
  std::vector<std::string> started;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    started.push_back(std::move(name));
    body();
    return {};
  };
  const auto source = model.editor.source;
  model.editor.map->registers[3].unit = "bar";
  model.editor.touch();
  const auto counter = model.editor.change_counter;
  NoticeSlot notice;
  revert_map_tab(notice, model, held);
  EXPECT_FALSE(model.editor.map);
  EXPECT_FALSE(model.editor.dirty);
  EXPECT_GT(model.editor.change_counter, counter);
  EXPECT_EQ(started, std::vector<std::string>{"mb-map-free"});
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Edits reverted");

  EXPECT_EQ(sync_map_tab(model, store.maps), MapTabShows::Editor);
  EXPECT_FALSE(model.editor.map) << "copied on a worker";
  ASSERT_TRUE(model.copy_job);
  model.copy_job->map.wait();
  sync_map_tab(model, store.maps);
  ASSERT_TRUE(model.editor.map);
  EXPECT_EQ(*model.editor.map, *source);
  EXPECT_EQ(model.editor.map->registers[3].unit, "");
  EXPECT_FALSE(model.editor.dirty);
  EXPECT_EQ(korv_test::read_file(path), write_device_map_json(*source)) << "nothing written";
}

// A large map's Diff is made on a worker from the edits' snapshot: nothing compared in the
// frame, one worker for a state however many frames ask, the last comparison of the same mode
// shown while the next is made, and one against the committed text in its turn.
TEST(MapTab, ALargeMapsDiffIsMadeOnAWorker) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  auto& model = f.model;
  std::vector<std::function<void()>> diffs;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    if (name == "mb-map-diff") diffs.push_back(std::move(body));
    else body();
    return {};
  };
  const ShowHead no_git = [] { return std::optional<std::string>(); };
  const auto diff = [&] { return map_tab_diff(model, AddressNotation::Protocol, no_git, {}, held); };
  const auto lines = [](const DiffResult* r) { return r ? std::get<std::vector<DiffLine>>(*r).size() : 0u; };

  model.editor.map->registers[3].unit = "bar";
  model.editor.touch();
  step_map_snapshot(model, {}, held);
  EXPECT_EQ(diff(), nullptr);
  EXPECT_EQ(diff(), nullptr);
  ASSERT_EQ(diffs.size(), 1u);
  diffs[0]();
  EXPECT_EQ(diff_mode(model), DiffMode::Unsaved);
  EXPECT_EQ(lines(diff()), 2u);

  model.editor.map->registers[4].unit = "bar";
  model.editor.touch();
  EXPECT_EQ(lines(diff()), 2u) << "the last one, until the snapshot is whole";
  EXPECT_EQ(diffs.size(), 1u);
  step_map_snapshot(model, {}, held);
  EXPECT_EQ(lines(diff()), 2u);
  ASSERT_EQ(diffs.size(), 2u);
  diffs[1]();
  EXPECT_EQ(lines(diff()), 4u);

  // Against the committed text: the unsaved comparison is not shown for it meanwhile.
  model.committed = std::make_shared<const std::string>(write_device_map_json(*model.editor.source));
  EXPECT_EQ(diff(), nullptr);
  ASSERT_EQ(diffs.size(), 3u);
  diffs[2]();
  EXPECT_EQ(diff_mode(model), DiffMode::Committed);
  EXPECT_EQ(lines(diff()), 4u);
}

// A closed tab's large map is freed on a worker, the close's frame only handing it over; its
// JSON view's and table's images go first, in the frame, as they belong to the window's GL
// context. A small map's tab is freed where it closes.
TEST(MapTab, AClosedLargeMapsTabIsFreedOnAWorker) {
  LargeMapFolder f;
  f.open();
  if (HasFatalFailure()) return;
  std::vector<std::string> names;
  std::vector<std::function<void()>> jobs;
  const ThreadStarter held = [&](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    names.push_back(std::move(name));
    jobs.push_back(std::move(body));
    return {};
  };
  const auto view = ModbusView::map("pump.mbmap.json");
  std::map<ViewKey, ViewState> states;
  std::map<ViewKey, std::string> applied;
  auto large = std::make_shared<MapTabModel>(std::move(f.model));
  large->json_layer = std::make_unique<MapTabModel::JsonLayer>();
  large->table_layer = std::make_unique<vantry::RowLayer>();
  const std::weak_ptr<MapTabModel> watched = large;
  states[ViewKey{std::nullopt, view}] = MapViewState{"pump.mbmap.json", false, std::move(large)};
  forget_closed_tab(states, applied, view.tab_key(std::nullopt), held);
  EXPECT_TRUE(states.empty());
  ASSERT_EQ(names, std::vector<std::string>{"mb-map-close"});
  ASSERT_FALSE(watched.expired()) << "freed in the frame";
  EXPECT_FALSE(watched.lock()->json_layer);
  EXPECT_FALSE(watched.lock()->table_layer);
  jobs.front()();
  EXPECT_TRUE(watched.expired());

  auto small = std::make_shared<MapTabModel>(tab());
  const std::weak_ptr<MapTabModel> small_watched = small;
  states[ViewKey{std::nullopt, view}] = MapViewState{"pump.mbmap.json", false, std::move(small)};
  forget_closed_tab(states, applied, view.tab_key(std::nullopt), held);
  EXPECT_TRUE(small_watched.expired());
  EXPECT_EQ(names.size(), 1u);
}

TEST(MapTab, ALargeMapsChipsComeFromAWorkerOncePerChange) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{large_map(), std::nullopt}}};
  std::atomic<int> repaints{0};
  const std::function<void()> repaint = [&] { ++repaints; };
  // The working copy comes from a worker: none in the first frame, the copy in a frame after
  // the worker's repaint.
  EXPECT_EQ(sync_map_tab(model, maps, nullptr, repaint), MapTabShows::Editor);
  EXPECT_FALSE(model.editor.map);
  ASSERT_TRUE(model.copy_job);
  model.copy_job->map.wait();
  sync_map_tab(model, maps, nullptr, repaint);
  ASSERT_TRUE(model.editor.map);
  EXPECT_EQ(model.editor.map->registers.size(), chips_in_frame);
  EXPECT_EQ(model.editor.source, maps.at("pump.mbmap.json").map);
  EXPECT_FALSE(model.copy_job);
  EXPECT_EQ(repaints, 1);
  // The worker planned the copy's reads too: the frame that takes it in sorts nothing.
  ASSERT_TRUE(model.plan);
  EXPECT_EQ(model.plan->counter, model.editor.change_counter);
  EXPECT_EQ(model.plan->reads, plan_map_reads(*model.editor.map));
  const auto* planned = &model.plan->reads;
  EXPECT_EQ(&map_tab_planned_reads(model), planned);
  sync_map_tab(model, maps, nullptr, repaint);
  EXPECT_FALSE(model.copy_job) << "the same entry is not copied again";
  repaints = 0;
  EXPECT_TRUE(map_tab_chips(model, AddressNotation::Protocol, repaint).empty()) << "nothing checked yet in this frame";
  ASSERT_TRUE(model.chip_job);
  model.chip_job->chips.wait();
  EXPECT_EQ(repaints, 1) << "the worker asks for the frame that shows its chips";
  const auto& chips = map_tab_chips(model, AddressNotation::Protocol, repaint);
  ASSERT_FALSE(chips.empty());
  const std::string plan = chips.front().text;
  EXPECT_TRUE(plan.starts_with("16 reads \u00B7 FC03 0\u201363")) << plan;
  EXPECT_FALSE(model.chip_job);
  // The same counter and notation again: no other check.
  EXPECT_EQ(&map_tab_chips(model, AddressNotation::Protocol, repaint), &chips);
  EXPECT_FALSE(model.chip_job);
  // An edit: the last chips stand while the edited copy is checked.
  model.editor.map->registers[0].name = "renamed";
  model.editor.touch();
  model.snapshot_budget = whole_at_once;
  step_map_snapshot(model, repaint);
  EXPECT_EQ(map_tab_chips(model, AddressNotation::Protocol, repaint).front().text, plan);
  ASSERT_TRUE(model.chip_job);
  model.chip_job->chips.wait();
  map_tab_chips(model, AddressNotation::Protocol, repaint);
  EXPECT_EQ(model.chips->counter, model.editor.change_counter);
  EXPECT_EQ(repaints, 2);
}

// The address column's width: a large map's longest address text comes with its copy in every
// notation, then from a worker once per change and notation; a small map's is measured in the frame.
TEST(MapTab, ALargeMapsLongestAddressComesFromAWorkerOncePerChange) {
  auto model = tab();
  MapsIndex maps{{"pump.mbmap.json", MapEntry{large_map(), std::nullopt}}};
  std::atomic<int> repaints{0};
  const std::function<void()> repaint = [&] { ++repaints; };
  EXPECT_EQ(map_tab_longest_address(model, AddressNotation::Protocol, repaint), "") << "no copy yet";
  sync_map_tab(model, maps, nullptr, repaint);
  ASSERT_TRUE(model.copy_job);
  model.copy_job->map.wait();
  sync_map_tab(model, maps, nullptr, repaint);
  ASSERT_TRUE(model.editor.map);
  EXPECT_EQ(repaints, 1);

  struct Case { AddressNotation notation; std::string_view file, edited; };
  const Case cases[] = {
      {AddressNotation::Protocol, "100", "65530\u201365531"},
      {AddressNotation::OneBased, "1000", "65531\u201365532"},
      {AddressNotation::Modicon, "40001", "465531\u2013465532"},
  };
  // The frame that first shows the copy only reads its texts, in whichever notation.
  for (const auto& c : cases) {
    const std::string& text = map_tab_longest_address(model, c.notation, repaint);
    EXPECT_EQ(text, c.file) << notation_name(c.notation);
    EXPECT_FALSE(model.address_job) << notation_name(c.notation);
    EXPECT_EQ(&map_tab_longest_address(model, c.notation, repaint), &text) << "measured once";
  }
  EXPECT_EQ(repaints, 1);

  // An edit: the last text stands while a worker measures the edited copy, in the notation asked.
  model.editor.map->registers[0].address = 65530;
  model.editor.map->registers[0].type = DataType::of(DataTypeKind::U32);
  model.editor.touch();
  model.snapshot_budget = whole_at_once;
  step_map_snapshot(model, repaint);
  for (const auto& c : cases) {
    EXPECT_EQ(map_tab_longest_address(model, c.notation, repaint), c.file) << notation_name(c.notation);
    ASSERT_TRUE(model.address_job);
    EXPECT_EQ(model.address_job->notation, c.notation);
    model.address_job->text.wait();
    EXPECT_EQ(map_tab_longest_address(model, c.notation, repaint), c.edited) << notation_name(c.notation);
    EXPECT_FALSE(model.address_job);
  }
  EXPECT_EQ(repaints, 4) << "each worker asks for the frame that shows its text";
  // Back to a notation measured at this change: read, not measured again.
  EXPECT_EQ(map_tab_longest_address(model, AddressNotation::Protocol, repaint), cases[0].edited);
  EXPECT_FALSE(model.address_job);

  // A small map is measured in the frame, at once after an edit too.
  auto small = tab();
  MapsIndex small_maps{{"pump.mbmap.json", MapEntry{map_of({reg("a", 7), reg("b", 1200)}), std::nullopt}}};
  sync_map_tab(small, small_maps);
  ASSERT_TRUE(small.editor.map);
  EXPECT_EQ(map_tab_longest_address(small, AddressNotation::Protocol), "1200");
  small.editor.map->registers[0].address = 60000;
  small.editor.map->registers[0].type = DataType::of(DataTypeKind::F64);
  small.editor.touch();
  EXPECT_EQ(map_tab_longest_address(small, AddressNotation::Protocol), "60000\u201360003");
  EXPECT_FALSE(small.address_job);
}

TEST(MapTab, ToolbarFormsAndCsvName) {
  const float L = 300, F = 420;
  EXPECT_EQ(choose_toolbar_form(L, F, L + F), ToolbarForm::Full);
  EXPECT_EQ(choose_toolbar_form(L, F, L + 156), ToolbarForm::Icons);
  EXPECT_EQ(choose_toolbar_form(L, F, L + 155), ToolbarForm::Compact);
  EXPECT_EQ(map_csv_name("pump.mbmap.json"), "pump.csv");
  EXPECT_EQ(map_csv_name("other.json"), "other.csv");
  EXPECT_EQ(map_csv_name("plain"), "plain.csv");
}

}  // namespace
}  // namespace mb::ui
