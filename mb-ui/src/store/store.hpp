#pragma once
// The Modbus store: the front end's copy of what the Modbus side keeps on disk (the saved
// connections, the settings and the register maps), loaded once at start, with the few
// operations that change saved data. GUI thread only; it takes no locks.
#include <expected>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "mb/engine/profile.hpp"
#include "mb/map.hpp"
#include "store/folders.hpp"
#include "module/secret_source.hpp"
#include "store/settings_json.hpp"

namespace mb::ui {

using engine::ConnectionProfile;
class MapsRead;

// What a map file was when it was read or written: its modification time and size. A file
// whose stamp moved since then was changed on disk by someone else.
struct MapFileStamp {
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  bool operator==(const MapFileStamp&) const = default;
};
// The file's stamp now; none when it cannot be looked at (gone, no right).
std::optional<MapFileStamp> map_file_stamp(const std::filesystem::path& path);

// One file of the maps folder: its map, shared and read-only, or why it is unusable, and the
// file's stamp as it was read. A new state of a file is a new entry (a new shared map), which
// is how views notice a change.
struct MapEntry {
  MapEntry() = default;
  MapEntry(std::shared_ptr<const DeviceMap> map_, std::optional<std::string> error_,
           std::optional<MapFileStamp> stamp_ = std::nullopt)
      : map(std::move(map_)), error(std::move(error_)), stamp(stamp_) {}
  std::shared_ptr<const DeviceMap> map;
  std::optional<std::string> error;
  std::optional<MapFileStamp> stamp;
  bool too_large = false;  // refused for its size before it was read; `error` says how large
};
// Keyed and ordered by file name, byte by byte.
using MapsIndex = std::map<std::string, MapEntry, std::less<>>;

// A saved file that could not be read and was set aside, shown as a problem.
struct StoreProblem {
  std::string title;   // "Saved Modbus connections could not be read"
  std::string detail;  // the reader's message, then "Kept as <kept name>."
  bool operator==(const StoreProblem&) const = default;
};

class ModbusStore {
 public:
  std::filesystem::path modbus_dir;
  std::filesystem::path maps_dir;
  std::filesystem::path recordings_dir;
  std::vector<ConnectionProfile> profiles;  // in file order
  std::vector<std::string> known_ids;       // every protocol's connection ids, as the shell lists them
  std::optional<std::string> load_problem;  // the one problem text of loading
  std::optional<std::string> settings_problem;  // "settings.json: <message>" when it was set aside
  std::vector<StoreProblem> problems;       // the files set aside at loading
  ModbusSettings settings;
  std::shared_ptr<SshSecretSource> secrets;
  MapsIndex maps;
  // The map files being read off the GUI thread; none when no reading runs. A file it reads has
  // no entry in `maps` until the reading ends.
  std::shared_ptr<MapsRead> maps_read;
  // The map files a save is writing off the GUI thread, each while its save's token lives: their
  // change on disk is the save's own, taken in when the save ends, so the folder's look leaves
  // them alone until then (or until the tab that saves closes).
  std::map<std::string, std::weak_ptr<const void>, std::less<>> maps_saving;

  // Creates the folders, writes the samples on a first run, reads connections.json,
  // settings.json and, unless `read_maps` is false (the caller reads it off the GUI thread),
  // the maps folder. Never fails: problems end in load_problem, problems and the map entries.
  // An unreadable connections.json or settings.json is set aside as
  // "<name>.broken-<YYYYMMDD-HHMMSS>" first, connections.json replaced by "[]".
  static ModbusStore load(const StoreFolders& folders, bool read_maps = true);

  // Replaces the saved profile with the same id in place, or appends it, then rewrites
  // connections.json; the list keeps the change when the write fails.
  std::expected<void, std::error_code> upsert_profile(ConnectionProfile profile);
  // Rewrites connections.json from `profiles`.
  std::expected<void, std::error_code> save_profiles() const;
  // A new id for a connection of that name, free among `profiles` and `known_ids`:
  // "boiler-house-plc", then "boiler-house-plc-2" …; "connection" for a name without letters
  // or digits.
  std::string id_from_name(std::string_view name) const;
  // The saved profile with this id, nullptr when none.
  const ConnectionProfile* find_profile(std::string_view id) const;

  std::filesystem::path connections_path() const { return modbus_dir / "connections.json"; }
  std::filesystem::path settings_path() const { return modbus_dir / "settings.json"; }

 private:
  // Set when an unreadable connections.json could not be set aside: saving would overwrite it.
  bool keep_connections_file_ = false;
};

// Writes the map under that file name in the maps folder and puts a copy into `maps`. Errors:
// "\"<name>\" is not a map file name", or the system's text of the failed write.
std::expected<void, std::string> save_device_map(ModbusStore& store, std::string_view file_name, const DeviceMap& map);

// The two sample connections of a first run: "mbsim", the simulator of the cold-room map as
// unit 10 on 127.0.0.1:5020, and "linea", its TCP client.
std::vector<ConnectionProfile> sample_connections();

}  // namespace mb::ui
