#include "views/map/map_tab.hpp"

#include "views/common/glyph.hpp"
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "korv/thread.hpp"
#include "korv/write_file.hpp"
#include "mb/map_file_name.hpp"
#include "mb/map_json.hpp"
#include "mb/plan.hpp"
#include "store/maps_folder.hpp"
#include "views/map/csv_file.hpp"
#include "views/map/table_cells.hpp"

namespace mb::ui {

TrimOnClose::~TrimOnClose() {
  if (large) ::malloc_trim(0);
}

MapTabShows sync_map_tab(MapTabModel& model, const MapsIndex& maps, std::string* error,
                         const std::function<void()>& repaint) {
  const auto found = maps.find(model.editor.file_name);
  if (found == maps.end()) return MapTabShows::NotFound;
  const auto& entry = found->second;
  auto& editor = model.editor;
  if (!entry.map && !editor.map) {
    if (error) *error = entry.error.value_or("unknown error");
    return entry.too_large ? MapTabShows::TooLarge : MapTabShows::ParseBanner;
  }
  const bool reload = !editor.map || (!editor.source && !editor.dirty) || (entry.map != editor.source && !editor.dirty);
  if (editor.dirty && editor.source && entry.map != editor.source) model.changed_on_disk = true;
  if (!reload || !entry.map) {
    model.copy_job.reset();
    return MapTabShows::Editor;
  }
  if (entry.map->registers.size() < chips_in_frame) {
    model.copy_job.reset();
    editor.map = *entry.map;
    editor.source = entry.map;
    model.read_stamp = entry.stamp;
    model.changed_on_disk = false;
    ++editor.change_counter;
    return MapTabShows::Editor;
  }
  model.trim.large = true;
  auto& job = model.copy_job;
  if (!job || job->source != entry.map) {
    job.reset();
    job = MapTabModel::CopyJob{entry.map, std::async(std::launch::async, [source = entry.map, repaint] {
                                 MapTabModel::Copy copy{*source, plan_map_reads(*source), {}};
                                 for (std::size_t n = 0; n < address_notation_count; ++n) {
                                   copy.longest_address[n] =
                                       longest_address_text(source->registers, static_cast<AddressNotation>(n));
                                 }
                                 if (repaint) repaint();
                                 return copy;
                               })};
  } else if (job->map.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    MapTabModel::Copy copy = job->map.get();
    editor.map = std::move(copy.map);
    editor.source = job->source;
    model.read_stamp = entry.stamp;  // the job is of this entry's map
    model.changed_on_disk = false;
    ++editor.change_counter;
    // Sorting a large map's registers to plan them, or measuring their addresses, would hold the
    // frame that first shows it.
    model.plan = MapTabModel::PlanCache{editor.change_counter, editor.map->registers.size(), std::move(copy.reads)};
    for (std::size_t n = 0; n < address_notation_count; ++n) {
      editor.address_width[n] =
          AddressWidthCache{std::move(copy.longest_address[n]), editor.change_counter, editor.map->registers.size()};
    }
    job.reset();
  }
  return MapTabShows::Editor;
}

std::expected<std::optional<MapFileStamp>, std::string> write_map_file(const std::filesystem::path& maps_dir,
                                                                       std::string_view file_name, const DeviceMap& map) {
  if (!is_map_file_name(file_name)) return std::unexpected("\"" + std::string(file_name) + "\" is not a map file name");
  const auto path = maps_dir / file_name;
  korv::WriteOptions options;
  // The rename gives a new inode: carry the old file's permission bits over to it.
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0) options.mode = old.st_mode & 07777;
  if (auto written = korv::write_text_file(path, write_device_map_json(map), options); !written) {
    return std::unexpected(written.error().message());
  }
  return map_file_stamp(path);
}

MapSaver map_file_saver(ModbusStore& store) {
  return [&store](std::string_view file_name, const DeviceMap& map) -> std::expected<void, std::string> {
    auto stamp = write_map_file(store.maps_dir, file_name, map);
    if (!stamp) return std::unexpected(std::move(stamp.error()));
    store.maps.insert_or_assign(std::string(file_name), MapEntry{std::make_shared<const DeviceMap>(map), std::nullopt, *stamp});
    return {};
  };
}

namespace {

// Save's starting check: false when nothing may be written (the file changed on disk under the
// edits and the user has not chosen to overwrite it: the banner asks).
bool may_save(MapTabModel& model, const std::optional<MapFileStamp>& on_disk, SaveOver over) {
  if (over == SaveOver::Unchanged && on_disk && model.read_stamp && *on_disk != *model.read_stamp) {
    model.changed_on_disk = true;
  }
  return over == SaveOver::Anything || !model.changed_on_disk;
}

// After a write: the editor's source is the index's saved copy, the Diff's committed text is
// read again, the engine reads the file again and the notice says where it went. `clean`:
// nothing was edited since the state written.
void map_saved(NoticeSlot& notice, MapTabModel& model, const MapsIndex& maps, const std::string& shown_path,
               std::vector<engine::ModbusEngineCommand>& commands, bool clean) {
  auto& editor = model.editor;
  const auto found = maps.find(editor.file_name);
  editor.source = found == maps.end() ? nullptr : found->second.map;
  model.read_stamp = found == maps.end() ? std::nullopt : found->second.stamp;
  model.changed_on_disk = false;
  if (clean) editor.dirty = false;
  model.committed.reset();
  model.committed_job.reset();  // a read begun before the save may give the older commit
  // The working map is what it was: its plan, chips, address widths and JSON text stand. Only
  // the Diff compares against what changed (the saved file, the commit read again).
  model.diff.reset();
  commands.push_back(engine::cmd::ReloadMap{editor.file_name});
  notice = korv::request::Notice{"Map saved", shown_path + " · commit when ready", MB_GLYPH("save")};
}

// A snapshot of the working map: everything but the registers at once, the registers then a
// part a frame.
MapTabModel::Snapshot begin_snapshot(MapEditorState& editor) {
  std::vector<MapRegister> registers;
  registers.swap(editor.map->registers);
  auto map = std::make_shared<DeviceMap>(*editor.map);
  registers.swap(editor.map->registers);
  map->registers.reserve(editor.map->registers.size());
  return MapTabModel::Snapshot{std::move(map), editor.change_counter, 0};
}

// Copies the next registers a run at a time while `go_on` says so (a run at least); true once
// the snapshot is whole.
template <class GoOn>
bool copy_snapshot_part(MapTabModel::Snapshot& snapshot, const DeviceMap& from, GoOn go_on) {
  constexpr std::size_t run = 256;
  const auto& registers = from.registers;
  while (snapshot.next < registers.size()) {
    const std::size_t end = std::min(registers.size(), snapshot.next + run);
    snapshot.map->registers.insert(snapshot.map->registers.end(),
                                   registers.begin() + static_cast<std::ptrdiff_t>(snapshot.next),
                                   registers.begin() + static_cast<std::ptrdiff_t>(end));
    snapshot.next = end;
    if (!go_on()) break;
  }
  return snapshot.next == registers.size();
}

// Starts a worker thread that sends what `make` gives, then calls `repaint`: the receiver of its
// answer, or none when no thread could be started.
template <class T, class Make>
std::optional<typename OneShot<T>::Receiver> start_answer(const ThreadStarter& start, std::string name, Make make,
                                                          const std::function<void()>& repaint) {
  auto [sender, receiver] = OneShot<T>::make();
  auto shared = std::make_shared<typename OneShot<T>::Sender>(std::move(sender));
  if (!start(std::move(name), [shared, make = std::move(make), repaint] {
        shared->send(make());
        if (repaint) repaint();
      })) {
    return std::nullopt;
  }
  return std::move(receiver);
}

// A large map's state that a worker may read while the editor goes on: the file's own while the
// editor holds no edits, else the snapshot once it is whole for this change; null until then.
std::shared_ptr<const DeviceMap> unchanging_map(const MapTabModel& model) {
  const auto& editor = model.editor;
  if (!editor.map) return nullptr;
  if (!editor.dirty && editor.source) return editor.source;
  const auto& snapshot = model.snapshot;
  if (!snapshot || snapshot->counter != editor.change_counter || snapshot->next != editor.map->registers.size()) {
    return nullptr;
  }
  return snapshot->map;
}

// A large map's copy no longer wanted: when this is its last holder, its many blocks are freed
// on a worker rather than in the frame.
void release_off_frame(std::shared_ptr<const DeviceMap> map, const ThreadStarter& start) {
  if (!map || map.use_count() != 1 || map->registers.capacity() < chips_in_frame) return;
  (void)start("mb-map-free", [map = std::move(map)]() mutable { map.reset(); });
}

// Hands a waiting save to the worker that writes it once its snapshot is whole: true while it
// still waits.
bool go_on_with_save(NoticeSlot& notice, MapTabModel& model, ModbusStore& store, const std::function<void()>& repaint,
                     const ThreadStarter& start) {
  if (!model.save_pending) return false;
  auto& editor = model.editor;
  if (!editor.map) {
    model.save_pending = false;
    return false;
  }
  std::shared_ptr<const DeviceMap> snapshot = unchanging_map(model);
  if (!snapshot) return true;  // step_map_snapshot asks for the frames that make it
  model.save_pending = false;
  const auto& file = editor.file_name;
  auto receiver = start_answer<MapTabModel::SaveAnswer>(
      start, "mb-map-save", [snapshot, dir = store.maps_dir, file] { return write_map_file(dir, file, *snapshot); },
      repaint);
  if (!receiver) {
    notice = korv::request::Notice{"Could not save the map", "no thread to write it on", MB_GLYPH("circle-x")};
    return false;
  }
  auto token = std::make_shared<const int>(0);
  store.maps_saving.insert_or_assign(file, token);
  model.save_job = MapTabModel::SaveJob{std::move(snapshot), editor.change_counter, std::move(*receiver), std::move(token)};
  return false;
}

}  // namespace

void let_go_of_map_tab(std::shared_ptr<MapTabModel> model, const ThreadStarter& start) {
  if (!model || model.use_count() != 1 || !model->trim.large) return;
  // Their textures are the GUI thread's to free.
  model->json_layer.reset();
  model->table_layer.reset();
  (void)start("mb-map-close", [model = std::move(model)]() mutable { model.reset(); });
}

void step_map_snapshot(MapTabModel& model, const std::function<void()>& repaint, const ThreadStarter& start) {
  auto& editor = model.editor;
  const bool wanted = editor.map && editor.map->registers.size() >= chips_in_frame && (editor.dirty || !editor.source);
  if (model.snapshot && (!wanted || model.snapshot->counter != editor.change_counter)) {
    release_off_frame(std::move(model.snapshot->map), start);
    model.snapshot.reset();
  }
  if (!wanted) return;
  if (!model.snapshot) model.snapshot = begin_snapshot(editor);
  if (model.snapshot->next == editor.map->registers.size()) return;
  const auto until = std::chrono::steady_clock::now() + model.snapshot_budget;
  const bool whole =
      copy_snapshot_part(*model.snapshot, *editor.map, [&] { return std::chrono::steady_clock::now() < until; });
  if (!whole && repaint) repaint();  // the next part
}

MapTabModel::SnapshotWorker::~SnapshotWorker() {
  stop = true;
  if (thread.joinable()) thread.join();
}

void pause_map_snapshot(MapTabModel& model) { model.snapshot_worker.reset(); }

void resume_map_snapshot(MapTabModel& model, const std::function<void()>& repaint) {
  model.snapshot_worker.reset();
  const auto& editor = model.editor;
  if (!model.snapshot || !editor.map || model.snapshot->counter != editor.change_counter ||
      model.snapshot->next >= editor.map->registers.size()) {
    return;
  }
  auto worker = std::make_unique<MapTabModel::SnapshotWorker>();
  auto body = [&snapshot = *model.snapshot, &from = *editor.map, &stop = worker->stop, repaint] {
    if (copy_snapshot_part(snapshot, from, [&] { return !stop.load(std::memory_order_relaxed); }) && repaint) repaint();
  };
  auto thread = korv::spawn_thread("mb-map-snapshot", std::move(body));
  if (!thread) return;  // the frames copy it, a part each
  worker->thread = std::move(*thread);
  model.snapshot_worker = std::move(worker);
}

void save_map_tab(NoticeSlot& notice, MapTabModel& model, const MapsIndex& maps, const MapSaver& saver,
                  const std::string& shown_path, std::vector<engine::ModbusEngineCommand>& commands,
                  const std::optional<MapFileStamp>& on_disk, SaveOver over) {
  auto& editor = model.editor;
  if (!editor.map || !may_save(model, on_disk, over)) return;
  if (auto saved = saver(editor.file_name, *editor.map); !saved) {
    notice = korv::request::Notice{"Could not save the map", saved.error(), MB_GLYPH("circle-x")};
    return;
  }
  map_saved(notice, model, maps, shown_path, commands, true);
}

void request_map_save(NoticeSlot& notice, MapTabModel& model, ModbusStore& store, const std::string& shown_path,
                      std::vector<engine::ModbusEngineCommand>& commands, SaveOver over,
                      const std::function<void()>& repaint, const ThreadStarter& start) {
  auto& editor = model.editor;
  if (!editor.map) return;
  const auto path = store.maps_dir / editor.file_name;
  if (model.save_pending || model.save_job) {
    // Waits for the one being copied or written; a choice to overwrite stays chosen.
    model.save_waiting = model.save_waiting == SaveOver::Anything ? SaveOver::Anything : over;
    return;
  }
  if (editor.map->registers.size() < chips_in_frame) {
    save_map_tab(notice, model, store.maps, map_file_saver(store), shown_path, commands,
                 over == SaveOver::Unchanged ? map_file_stamp(path) : std::nullopt, over);
    return;
  }
  if (!may_save(model, over == SaveOver::Unchanged ? map_file_stamp(path) : std::nullopt, over)) return;
  model.save_pending = true;
  go_on_with_save(notice, model, store, repaint, start);
  if (repaint) repaint();  // the next frame shows the save under way
}

void take_map_save(NoticeSlot& notice, MapTabModel& model, ModbusStore& store, const std::string& shown_path,
                   std::vector<engine::ModbusEngineCommand>& commands, const std::function<void()>& repaint,
                   const ThreadStarter& start) {
  if (go_on_with_save(notice, model, store, repaint, start)) return;
  if (!model.save_job) return;
  using Channel = OneShot<MapTabModel::SaveAnswer>;
  std::optional<MapTabModel::SaveAnswer> answer;
  const auto state = model.save_job->done.poll(answer);
  if (state == Channel::Receiver::State::Waiting) return;
  MapTabModel::SaveJob job = std::move(*model.save_job);
  model.save_job.reset();
  auto& editor = model.editor;
  store.maps_saving.erase(editor.file_name);
  if (state == Channel::Receiver::State::Gone) {
    notice = korv::request::Notice{"Could not save the map", "the write ended without an answer", MB_GLYPH("circle-x")};
  } else if (!*answer) {
    notice = korv::request::Notice{"Could not save the map", answer->error(), MB_GLYPH("circle-x")};
  } else {
    std::shared_ptr<const DeviceMap> replaced = editor.source;
    store.maps.insert_or_assign(editor.file_name, MapEntry{job.map, std::nullopt, **answer});
    // Edits made while the file was written stay unsaved, over the copy now saved.
    map_saved(notice, model, store.maps, shown_path, commands, editor.change_counter == job.counter);
    release_off_frame(std::move(replaced), start);
  }
  if (const auto waiting = model.save_waiting) {
    model.save_waiting.reset();
    if (editor.dirty || *waiting == SaveOver::Anything) {
      request_map_save(notice, model, store, shown_path, commands, *waiting, repaint, start);
    }
  }
}

void reload_map_tab(NoticeSlot& notice, MapTabModel& model, ModbusStore& store,
                    std::vector<engine::ModbusEngineCommand>& commands) {
  auto& editor = model.editor;
  const auto path = store.maps_dir / editor.file_name;
  const auto found = store.maps.find(editor.file_name);
  if (found == store.maps.end() || !found->second.stamp || found->second.stamp != map_file_stamp(path)) {
    store.maps.insert_or_assign(editor.file_name, read_map_entry(path));
    commands.push_back(engine::cmd::ReloadMap{editor.file_name});
  }
  // The next look at the index takes the entry in: the edits are dropped, nothing is kept of the
  // copy they were made on.
  editor.source.reset();
  editor.dirty = false;
  editor.cell_edit.end();
  model.changed_on_disk = false;
  notice = korv::request::Notice{"Map reloaded from disk", editor.file_name, MB_GLYPH("refresh-cw")};
}

void revert_map_tab(NoticeSlot& notice, MapTabModel& model, const ThreadStarter& start) {
  auto& editor = model.editor;
  if (editor.source && editor.source->registers.size() >= chips_in_frame) {
    if (editor.map) release_off_frame(std::make_shared<const DeviceMap>(std::move(*editor.map)), start);
    editor.map.reset();  // the next look at the index starts the copy
  } else if (editor.source) {
    editor.map = *editor.source;
  } else {
    editor.map.reset();
  }
  editor.dirty = false;
  model.changed_on_disk = false;  // no edits left to keep: the next look at the folder takes the file in
  ++editor.change_counter;
  editor.cell_edit.end();
  notice = korv::request::Notice{"Edits reverted", editor.file_name, MB_GLYPH("undo-2")};
}

DiffMode diff_mode(const MapTabModel& model) {
  if (model.committed && *model.committed) return DiffMode::Committed;
  return model.editor.dirty ? DiffMode::Unsaved : DiffMode::None;
}

namespace {

// Starts the worker that reads the committed text, or takes its answer: true once it is there.
bool committed_text_read(MapTabModel& model, const ShowHead& show_head, const std::function<void()>& repaint,
                         const ThreadStarter& start) {
  if (model.committed) return true;
  using Channel = OneShot<std::optional<std::string>>;
  if (!model.committed_job) {
    model.committed_job = start_answer<std::optional<std::string>>(start, "mb-git-show", show_head, repaint);
    if (!model.committed_job) {
      model.committed = nullptr;  // no worker: compared as with no git
      return true;
    }
  }
  std::optional<std::optional<std::string>> text;
  switch (model.committed_job->poll(text)) {
    case Channel::Receiver::State::Waiting: return false;
    case Channel::Receiver::State::Ready:
      model.committed = *text ? std::make_shared<const std::string>(std::move(**text)) : nullptr;
      break;
    case Channel::Receiver::State::Gone: model.committed = nullptr; break;
  }
  model.committed_job.reset();
  return true;
}

// The map against the committed text or against the source it was taken from.
DiffResult compare_map(DiffMode mode, const std::string* committed, const DeviceMap* source, const DeviceMap& map,
                       AddressNotation notation) {
  if (mode == DiffMode::Committed && committed) {
    auto head = read_device_map_json(*committed);
    if (!head) return head.error().text();
    return map_diff_lines(diff_device_maps(*head, map), notation);
  }
  if (mode == DiffMode::Unsaved && source) return map_diff_lines(diff_device_maps(*source, map), notation);
  return std::vector<DiffLine>{};
}

// A large map's comparison: taken from its worker, or asked of one once the map's unchanging
// state is there; the last one of the same mode until then.
const DiffResult* large_map_diff(MapTabModel& model, DiffMode mode, AddressNotation notation,
                                 const std::function<void()>& repaint, const ThreadStarter& start) {
  const auto& editor = model.editor;
  const std::uint64_t counter = editor.change_counter;
  const auto stale = [&]() -> const DiffResult* {
    return model.diff && model.diff->mode == mode ? &model.diff->result : nullptr;
  };
  using Channel = OneShot<DiffResult>;
  auto& job = model.diff_job;
  if (job && job->counter == counter && job->mode == mode && job->notation == notation) {
    std::optional<DiffResult> result;
    switch (job->result.poll(result)) {
      case Channel::Receiver::State::Waiting: return stale();
      case Channel::Receiver::State::Ready:
        job.reset();
        model.diff = MapTabModel::DiffCache{counter, mode, notation, std::move(*result)};
        return &model.diff->result;
      case Channel::Receiver::State::Gone: job.reset(); return stale();  // asked again next frame
    }
  }
  std::shared_ptr<const DeviceMap> map = unchanging_map(model);
  if (!map) return stale();  // until the edited map's snapshot is whole
  // A worker of an older state is left to end on its own; its comparison is dropped.
  job.reset();
  std::shared_ptr<const std::string> committed = model.committed ? *model.committed : nullptr;
  auto receiver = start_answer<DiffResult>(
      start, "mb-map-diff",
      [mode, committed, source = editor.source, map = std::move(map), notation] {
        return compare_map(mode, committed.get(), source.get(), *map, notation);
      },
      repaint);
  if (receiver) job = MapTabModel::DiffJob{counter, mode, notation, std::move(*receiver)};
  return stale();
}

}  // namespace

const DiffResult* map_tab_diff(MapTabModel& model, AddressNotation notation, const ShowHead& show_head,
                               const std::function<void()>& repaint, const ThreadStarter& start) {
  if (!committed_text_read(model, show_head, repaint, start)) return nullptr;
  const DiffMode mode = diff_mode(model);
  const auto& editor = model.editor;
  if (model.diff && model.diff->counter == editor.change_counter && model.diff->mode == mode &&
      model.diff->notation == notation) {
    return &model.diff->result;
  }
  if (mode != DiffMode::None && editor.map && editor.map->registers.size() >= chips_in_frame) {
    return large_map_diff(model, mode, notation, repaint, start);
  }
  model.diff_job.reset();
  DiffResult result = std::vector<DiffLine>{};
  if (editor.map) {
    result = compare_map(mode, model.committed ? model.committed->get() : nullptr, editor.source.get(), *editor.map,
                         notation);
  }
  model.diff = MapTabModel::DiffCache{editor.change_counter, mode, notation, std::move(result)};
  return &model.diff->result;
}

const JsonLines* map_tab_json(MapTabModel& model, const std::function<void()>& repaint, const ThreadStarter& start) {
  const auto& editor = model.editor;
  if (!editor.map) return nullptr;
  const std::uint64_t counter = editor.change_counter;
  if (model.json && model.json->counter == counter) return model.json->lines.get();
  const auto stale = [&] { return model.json ? model.json->lines.get() : nullptr; };
  if (editor.map->registers.size() < chips_in_frame) {
    model.json_job.reset();
    model.json = MapTabModel::JsonCache{counter, std::make_shared<const JsonLines>(write_device_map_json(*editor.map))};
    return model.json->lines.get();
  }
  using Channel = OneShot<std::shared_ptr<const JsonLines>>;
  auto& job = model.json_job;
  if (job && job->counter == counter) {
    std::optional<std::shared_ptr<const JsonLines>> lines;
    switch (job->lines.poll(lines)) {
      case Channel::Receiver::State::Waiting: return stale();
      case Channel::Receiver::State::Ready:
        job.reset();
        model.json = MapTabModel::JsonCache{counter, std::move(*lines)};
        return model.json->lines.get();
      case Channel::Receiver::State::Gone: job.reset(); return stale();  // asked again next frame
    }
  }
  auto snapshot = unchanging_map(model);
  if (!snapshot) return stale();  // until the edited map's snapshot is whole
  // A worker of an older state is left to end on its own; its text is dropped.
  job.reset();
  auto receiver = start_answer<std::shared_ptr<const JsonLines>>(
      start, "mb-map-json",
      [snapshot = std::move(snapshot)] { return std::make_shared<const JsonLines>(write_device_map_json(*snapshot)); },
      repaint);
  if (receiver) job = MapTabModel::JsonJob{counter, std::move(*receiver)};
  return stale();
}

const std::vector<ReadRange>& map_tab_planned_reads(MapTabModel& model) {
  static const std::vector<ReadRange> none;
  const auto& editor = model.editor;
  if (!editor.map) return none;
  const std::size_t registers = editor.map->registers.size();
  if (!model.plan || model.plan->counter != editor.change_counter || model.plan->registers != registers) {
    model.plan = MapTabModel::PlanCache{editor.change_counter, registers, plan_map_reads(*editor.map)};
  }
  return model.plan->reads;
}

std::vector<ReadRange> map_tab_polled_reads(MapTabModel& model, const engine::SharedModel& shared) {
  const auto& editor = model.editor;
  if (!editor.map || editor.dirty || editor.file_name.empty()) return {};
  for (const auto& c : shared.connections) {
    for (const auto& d : c.devices) {
      if (d.map_file == editor.file_name && !d.read_plan.empty() && d.read_plan != map_tab_planned_reads(model)) {
        return d.read_plan;
      }
    }
  }
  return {};
}

const std::string& map_tab_longest_address(MapTabModel& model, AddressNotation notation,
                                           const std::function<void()>& repaint) {
  static const std::string none;
  auto& editor = model.editor;
  if (!editor.map) return none;
  const auto& registers = editor.map->registers;
  auto& cache = editor.address_width[static_cast<std::size_t>(notation)];
  if (cache && cache->change_counter == editor.change_counter && cache->count == registers.size()) return cache->text;
  // The measure of this state of the map.
  const auto keep = [&](std::string text) -> const std::string& {
    cache = AddressWidthCache{std::move(text), editor.change_counter, registers.size()};
    return cache->text;
  };
  if (registers.size() < chips_in_frame) {
    model.address_job.reset();
    return keep(longest_address_text(registers, notation));
  }
  auto& job = model.address_job;
  if (job && job->counter == editor.change_counter && job->notation == notation) {
    if (job->text.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      std::string text = job->text.get();
      job.reset();
      return keep(std::move(text));
    }
  } else if (auto snapshot = unchanging_map(model)) {  // else once the edited map's snapshot is whole
    job.reset();  // a job of an older change is waited for here; it is short
    job = MapTabModel::AddressJob{editor.change_counter, notation,
                                  std::async(std::launch::async, [snapshot = std::move(snapshot), notation, repaint] {
                                    auto text = longest_address_text(snapshot->registers, notation);
                                    if (repaint) repaint();
                                    return text;
                                  })};
  }
  return cache ? cache->text : none;
}

const std::vector<SummaryChip>& map_tab_chips(MapTabModel& model, AddressNotation notation,
                                              const std::function<void()>& repaint, const std::vector<ReadRange>& polled) {
  static const std::vector<SummaryChip> none;
  const auto& editor = model.editor;
  if (!editor.map) return none;
  const std::uint64_t counter = editor.change_counter;
  if (model.chips && model.chips->counter == counter && model.chips->notation == notation && model.chips->polled == polled) {
    return model.chips->chips;
  }
  if (editor.map->registers.size() < chips_in_frame) {
    model.chip_job.reset();
    model.chips = MapTabModel::ChipCache{counter, notation, polled, map_summary_chips(*editor.map, notation, polled)};
    return model.chips->chips;
  }
  auto& job = model.chip_job;
  if (job && job->counter == counter && job->notation == notation && job->polled == polled) {
    if (job->chips.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      model.chips = MapTabModel::ChipCache{counter, notation, polled, job->chips.get()};
      job.reset();
      return model.chips->chips;
    }
  } else if (std::shared_ptr<const DeviceMap> snapshot = unchanging_map(model)) {  // else once it is whole
    job.reset();  // a job of an older change is waited for here; it is short
    job = MapTabModel::ChipJob{counter, notation, polled, std::async(std::launch::async, [snapshot, notation, repaint, polled] {
                                 auto chips = map_summary_chips(*snapshot, notation, polled);
                                 if (repaint) repaint();
                                 return chips;
                               })};
  }
  return model.chips ? model.chips->chips : none;
}

ToolbarForm choose_toolbar_form(float left, float full, float available) {
  if (left + full <= available) return ToolbarForm::Full;
  if (available >= left + 156.0f) return ToolbarForm::Icons;
  return ToolbarForm::Compact;
}

void take_map_dialog_answer(NoticeSlot& notice, MapTabModel& model, const std::filesystem::path& maps_dir) {
  if (!model.dialog) return;
  auto answer = take_file_choice(model.dialog->answer);
  if (!answer) return;
  const auto kind = model.dialog->kind;
  model.dialog.reset();
  if (*answer && !**answer) return;  // cancelled
  const bool fixed = !*answer;         // no dialog: the CSV beside the map
  const std::filesystem::path path = fixed ? maps_dir / map_csv_name(model.editor.file_name) : std::filesystem::path(***answer);
  if (kind == MapTabModel::DialogKind::Export) export_map_csv_file(notice, model.editor, path);
  else import_map_csv_file(notice, model.editor, path, fixed ? std::optional(maps_dir) : std::nullopt);
}

float toolbar_width(ToolbarForm form, float full) {
  switch (form) {
    case ToolbarForm::Full: return full;
    case ToolbarForm::Icons: return 156;
    case ToolbarForm::Compact: return 124;
  }
  return full;
}

std::string map_csv_name(std::string_view file_name) {
  std::string stem(file_name);
  if (stem.ends_with(".mbmap.json")) stem.resize(stem.size() - 11);
  else if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
  return stem + ".csv";
}

}  // namespace mb::ui
