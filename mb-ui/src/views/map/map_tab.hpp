#pragma once
// The model of a map tab: its working copy kept in step with the maps index (never over unsaved
// edits), Save and Revert, the Diff tab's comparison, the cached read plan, chips and longest
// address, and the toolbar's form.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/shared.hpp"
#include "views/map/chips.hpp"
#include "views/map/diff_lines.hpp"
#include "views/map/editor_state.hpp"
#include "views/map/json_lines.hpp"
#include "module/workers.hpp"
#include "store/store.hpp"
#include "views/common/file_choice.hpp"
#include "vantry/draw_layer.hpp"
#include "vantry/row_layer.hpp"
#include "vantry/heap_warmth.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

enum class MapEditorTab : std::uint8_t { Table = 0, Json = 1, Diff = 2 };
enum class SaveOver : std::uint8_t { Unchanged, Anything };
enum class DiffMode : std::uint8_t { Committed = 0, Unsaved = 1, None = 2 };
enum class ToolbarForm : std::uint8_t { Full, Icons, Compact };

// What the Diff tab shows: lines, or why the committed version does not read.
using DiffResult = std::variant<std::vector<DiffLine>, std::string>;

// From this many registers on, a map's working copy, summary chips and longest address are made
// on a worker: together they cost a frame about 0.2 µs a register, so a smaller map's take
// well under a millisecond and a larger one's would hold the frame that first shows it.
inline constexpr std::size_t chips_in_frame = 1'000;

// Hands the heap's free pages back to the system when a large map's tab closes (declared first
// in the model, so it runs once everything else the model held is freed).
struct TrimOnClose {
  bool large = false;
  TrimOnClose() = default;
  TrimOnClose(const TrimOnClose&) = default;
  TrimOnClose& operator=(const TrimOnClose&) = default;
  ~TrimOnClose();
};

struct MapTabModel {
  TrimOnClose trim;
  MapEditorState editor;
  MapEditorTab tab = MapEditorTab::Table;
  // Not fetched, none (no committed version: null), or the committed text, which a large map's
  // comparison reads on a worker.
  std::optional<std::shared_ptr<const std::string>> committed;
  // The committed text being read on a worker thread (git may take seconds).
  std::optional<OneShot<std::optional<std::string>>::Receiver> committed_job;
  struct ChipCache { std::uint64_t counter; AddressNotation notation; std::vector<ReadRange> polled; std::vector<SummaryChip> chips; };
  std::optional<ChipCache> chips;
  // The chips of a large map being worked out on a worker thread, for that counter, notation and plan.
  struct ChipJob {
    std::uint64_t counter;
    AddressNotation notation;
    std::vector<ReadRange> polled;
    std::future<std::vector<SummaryChip>> chips;
  };
  std::optional<ChipJob> chip_job;
  // The working copy of a large map's file, the reads it plans and its longest address text in
  // each notation, made on a worker thread.
  struct Copy { DeviceMap map; std::vector<ReadRange> reads; std::array<std::string, address_notation_count> longest_address; };
  struct CopyJob { std::shared_ptr<const DeviceMap> source; std::future<Copy> map; };
  std::optional<CopyJob> copy_job;
  // The longest address text of a large map being measured on a worker thread, for that counter
  // and notation.
  struct AddressJob { std::uint64_t counter; AddressNotation notation; std::future<std::string> text; };
  std::optional<AddressJob> address_job;
  // The reads the working copy plans, for the change counter and register count it was planned at.
  struct PlanCache { std::uint64_t counter; std::size_t registers; std::vector<ReadRange> reads; };
  std::optional<PlanCache> plan;
  struct DiffCache { std::uint64_t counter; DiffMode mode; AddressNotation notation; DiffResult result; };
  std::optional<DiffCache> diff;
  // A large map's comparison being made on a worker thread, for that counter, mode and notation.
  struct DiffJob { std::uint64_t counter; DiffMode mode; AddressNotation notation; OneShot<DiffResult>::Receiver result; };
  std::optional<DiffJob> diff_job;
  // The JSON tab's text and its lines, by change counter; a large map's is written on a worker.
  struct JsonCache { std::uint64_t counter; std::shared_ptr<const JsonLines> lines; };
  std::optional<JsonCache> json;
  struct JsonJob { std::uint64_t counter; OneShot<std::shared_ptr<const JsonLines>>::Receiver lines; };
  std::optional<JsonJob> json_job;
  // The heap warmed for the tab's first frame of text while its JSON is written.
  vantry::HeapWarmth json_warmth;
  // The JSON tab's lines in view, drawn into a layer and shown as one image while the view stays
  // the same (its key); a text's first drawing is made a part a frame, `rows` of the view so far,
  // and `shown` is the change counter of the last text drawn whole.
  struct JsonLayer {
    vantry::DrawLayer layer;
    std::uint64_t key = 0;
    std::size_t rows = 0;
    std::optional<std::uint64_t> shown;
  };
  std::unique_ptr<JsonLayer> json_layer;
  // The Table tab's rows in view, drawn into a layer and shown as one image; a row that changed
  // is drawn again alone.
  std::unique_ptr<vantry::RowLayer> table_layer;
  // The Import CSV or Export CSV dialog waiting for its answer; at most one.
  enum class DialogKind : std::uint8_t { Export = 0, Import = 1 };
  struct DialogJob { korv::FileDialogJob answer; DialogKind kind; };
  std::optional<DialogJob> dialog;
  ToolbarForm toolbar_form = ToolbarForm::Full;  // the form the last header was drawn in
  // The file's stamp when the working copy was taken from it or saved to it.
  std::optional<MapFileStamp> read_stamp;
  // The file changed on disk under unsaved edits: Save waits for the user to overwrite or reload.
  bool changed_on_disk = false;
  // A large map's save being written on a worker: the state written (the saved copy once it
  // ends) at that change counter, and a further save asked for meanwhile, which waits for it.
  using SaveAnswer = std::expected<std::optional<MapFileStamp>, std::string>;
  struct SaveJob {
    std::shared_ptr<const DeviceMap> map;
    std::uint64_t counter;
    OneShot<SaveAnswer>::Receiver done;
    std::shared_ptr<const void> token;  // the store's note of the file being written
  };
  std::optional<SaveJob> save_job;
  std::optional<SaveOver> save_waiting;
  // A large edited map as of its change counter, for its workers (chips, address widths, JSON
  // text, a save) to read while the editor goes on: copied a part a frame by step_map_snapshot,
  // since a copy whole would hold the frame tens of milliseconds. `next` is the next register
  // to copy; the snapshot is handed out once whole.
  struct Snapshot {
    std::shared_ptr<DeviceMap> map;
    std::uint64_t counter = 0;
    std::size_t next = 0;
  };
  std::optional<Snapshot> snapshot;
  // The time a frame gives it in the frame, beside its worker between frames (a run at least).
  std::chrono::nanoseconds snapshot_budget = std::chrono::microseconds(200);
  // A large map's save asked for and waiting for the snapshot of the state it writes.
  bool save_pending = false;
  // The snapshot's copy goes on between the tab's frames on a worker of its own: stopped and
  // joined where the tab's frame begins (nothing outside that frame changes the working map),
  // and when the model goes, before anything else it holds (it is declared last). The model is
  // not moved while it runs.
  struct SnapshotWorker {
    std::atomic<bool> stop{false};
    std::thread thread;
    SnapshotWorker() = default;
    SnapshotWorker(const SnapshotWorker&) = delete;
    SnapshotWorker& operator=(const SnapshotWorker&) = delete;
    ~SnapshotWorker();
  };
  std::unique_ptr<SnapshotWorker> snapshot_worker;
};

enum class MapTabShows : std::uint8_t { NotFound, ParseBanner, Editor, TooLarge };

// Looks the file up and applies the reload rule: a new index entry replaces the working copy
// unless it holds unsaved edits, and then the file is marked changed on disk. Says what the tab draws; `error` is the entry's reason. The
// copy of a map of `chips_in_frame` registers or more is made on a worker thread, with the reads
// it plans, which calls `repaint` when it is done; until then the tab keeps the copy it has
// (none at first).
MapTabShows sync_map_tab(MapTabModel& model, const MapsIndex& maps, std::string* error = nullptr,
                         const std::function<void()>& repaint = {});

// Writes the working map (the store's save_device_map by default) and reports it.
using MapSaver = std::function<std::expected<void, std::string>(std::string_view file_name, const DeviceMap& map)>;
// Saves into the store's maps folder atomically, keeping the old file's mode bits, and puts the
// saved map into the index.
MapSaver map_file_saver(ModbusStore& store);
// Save writes only over the file the editor read: when the file changed on disk (`on_disk`, its
// stamp now, differs from the one read, or the index holds a newer state) nothing is written and
// the tab is marked changed on disk, unless the user chose to overwrite it.
void save_map_tab(NoticeSlot& notice, MapTabModel& model, const MapsIndex& maps, const MapSaver& saver,
                  const std::string& shown_path, std::vector<engine::ModbusEngineCommand>& commands,
                  const std::optional<MapFileStamp>& on_disk = std::nullopt, SaveOver over = SaveOver::Unchanged);
// Writes the map into the folder atomically, keeping the old file's mode bits, without touching
// the index (safe on a worker thread); gives the file's stamp after the write.
std::expected<std::optional<MapFileStamp>, std::string> write_map_file(const std::filesystem::path& maps_dir,
                                                                       std::string_view file_name, const DeviceMap& map);
// Where the tab's frame begins: the snapshot's worker is stopped and joined, so that the frame
// may change the working map.
void pause_map_snapshot(MapTabModel& model);
// Where the tab's frame ends: a snapshot not yet whole goes on being copied on a worker until
// the next frame begins; it calls `repaint` once the snapshot is whole.
void resume_map_snapshot(MapTabModel& model, const std::function<void()>& repaint = {});
// Once a frame, before the tab's workers are asked for: goes on copying the snapshot of a large
// map with edits (`snapshot_budget` of time), asking for the next frame while it is not whole;
// lets the snapshot go (on a worker when it holds it last) once there are no edits.
void step_map_snapshot(MapTabModel& model, const std::function<void()>& repaint = {},
                       const ThreadStarter& start = detached_threads());
// Save as the header asks it: a map under `chips_in_frame` registers is saved in the frame by
// save_map_tab; a larger one is checked against the disk as save_map_tab does, then written on
// a worker thread from the snapshot of the state saved once it is whole (take_map_save starts
// it then), which calls `repaint` when it is done. A save asked for while one waits or is
// written waits for it and is checked and started when it ends.
void request_map_save(NoticeSlot& notice, MapTabModel& model, ModbusStore& store, const std::string& shown_path,
                      std::vector<engine::ModbusEngineCommand>& commands, SaveOver over = SaveOver::Unchanged,
                      const std::function<void()>& repaint = {}, const ThreadStarter& start = detached_threads());
// Hands a waiting save to its worker once its snapshot is whole. Takes the worker's answer once
// it is there: the index holds the saved copy and the editor its
// source (still unsaved when it was edited meanwhile), the engine reads the file again and the
// notice says so; a waiting save is started then.
void take_map_save(NoticeSlot& notice, MapTabModel& model, ModbusStore& store, const std::string& shown_path,
                   std::vector<engine::ModbusEngineCommand>& commands, const std::function<void()>& repaint = {},
                   const ThreadStarter& start = detached_threads());
// True while a save waits for its snapshot, is written or waits for another.
inline bool map_save_under_way(const MapTabModel& model) { return model.save_pending || model.save_job; }
// Drops the unsaved edits and takes the file as it is on disk now, reading it again when the
// index does not hold that state yet (the engine is told to read it again too).
void reload_map_tab(NoticeSlot& notice, MapTabModel& model, ModbusStore& store,
                    std::vector<engine::ModbusEngineCommand>& commands);
// A closed tab's editor. A large map's (`trim.large`) that nothing else holds is freed on a
// worker "mb-map-close", its heap handed back there: freeing its copies, its JSON text and
// trimming the heap held the frame of the close tens of milliseconds. Its JSON view's image
// belongs to the window's GL context and goes here first. Any other is freed where it is dropped.
void let_go_of_map_tab(std::shared_ptr<MapTabModel> model, const ThreadStarter& start = detached_threads());
// Drops the unsaved edits for the copy they were made on. A large map's working copy is let go
// (freed on a worker) and the file's map is copied again on a worker, as when the tab opened,
// since a copy in the frame would hold it tens of milliseconds: the tab has no map until then.
void revert_map_tab(NoticeSlot& notice, MapTabModel& model, const ThreadStarter& start = detached_threads());

// Reads the committed text once, through `show_head` on a worker thread that calls `repaint`
// when it is done, and gives the cached comparison; none while the worker reads. A map of
// `chips_in_frame` registers or more is compared on a worker too, from its unchanging state
// (the source, or the edits' snapshot once whole), which calls `repaint`; until then the last
// comparison of the same mode stands (none at first).
using ShowHead = std::function<std::optional<std::string>()>;
DiffMode diff_mode(const MapTabModel& model);
const DiffResult* map_tab_diff(MapTabModel& model, AddressNotation notation, const ShowHead& show_head,
                               const std::function<void()>& repaint = {}, const ThreadStarter& start = detached_threads());
// The summary chips of the edited map, worked out again once per change, notation or plan
// polled. A map of `chips_in_frame` registers or more is checked on a worker thread, which
// calls `repaint` when it is done; until then the chips of the last check stand (none at first).
// `polled`: the reads a device is polled with by this map's file, other than the map plans them.
const std::vector<SummaryChip>& map_tab_chips(MapTabModel& model, AddressNotation notation,
                                              const std::function<void()>& repaint = {},
                                              const std::vector<ReadRange>& polled = {});
// The longest address text of the working copy in the notation (the first of them; empty for
// none), which the address column fits: measured once per change and notation. A large map's
// copy comes with its text in every notation; after a change a map of `chips_in_frame`
// registers or more is measured on a worker thread, which calls `repaint` when it is done, and
// until then the text of the last measure stands (none at first).
const std::string& map_tab_longest_address(MapTabModel& model, AddressNotation notation,
                                           const std::function<void()>& repaint = {});
// The JSON text of the working copy, written again once per change. A map of `chips_in_frame`
// registers or more is written on a worker thread, which calls `repaint` when it is done; until
// then the text of the last state stands (none at first).
const JsonLines* map_tab_json(MapTabModel& model, const std::function<void()>& repaint = {},
                              const ThreadStarter& start = detached_threads());
// The reads the working copy plans, worked out again once per change of the map.
const std::vector<ReadRange>& map_tab_planned_reads(MapTabModel& model);
// The reads a device polls by the map file now, when the editor holds the file as saved and
// they are not the reads the map plans (the engine split a block the device refused); else none.
// The map's own plan is looked at only when a device polls by the file.
std::vector<ReadRange> map_tab_polled_reads(MapTabModel& model, const engine::SharedModel& shared);

// Takes the waiting dialog's answer, if there is one yet: a chosen path is imported or
// exported, a cancel does nothing, and without a file dialog the CSV beside the map is used.
void take_map_dialog_answer(NoticeSlot& notice, MapTabModel& model, const std::filesystem::path& maps_dir);

// Full when L + F fits in A, icons only when A leaves room for five 28-pt icons, else compact.
ToolbarForm choose_toolbar_form(float left, float full, float available);
// The toolbar's width in a form: F, five 28-point icons with 4-point gaps, or four of them.
float toolbar_width(ToolbarForm form, float full);

// pump.mbmap.json gives pump.csv.
std::string map_csv_name(std::string_view file_name);

}  // namespace mb::ui
