/*
 * Loads the store from disk and carries out the changes that are saved back. Loading runs in a
 * fixed order: folders, first-run samples, connections, settings, then the maps if asked for. Each
 * step records its failure in the store and lets the next one run, so a partly filled store is a
 * normal result. Later changes go to the in-memory `profiles` first and then rewrite the whole
 * connections file, whereas a map is written to disk first and indexed only after that succeeds.
 */
#include "store/store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "mb/map_file_name.hpp"
#include "mb/map_json.hpp"
#include "mb/samples.hpp"
#include "store/maps_folder.hpp"
#include "store/profile_json.hpp"

namespace mb::ui {
namespace {

using engine::DeviceProfile;
using engine::LineSettings;
using engine::TransportProfile;

// Whether the file's metadata can be read (as a rule: whether it exists).
bool has_metadata(const std::filesystem::path& path) {
  // `stat` follows symbolic links, so a link whose target is gone counts as missing.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The file's bytes, or the system's words for why they cannot be read.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  auto text = korv::read_whole_file(path);
  if (text) return text;
  return std::unexpected(korv::read_error_reason(path, std::move(text.error())));
}

// Writes the samples missing from the maps folder, then the sample connections; the first
// failed write ends the step.
std::expected<void, std::error_code> write_first_run_samples(const ModbusStore& store) {
  for (const auto& [name, map] : builtin_samples()) {
    const auto path = store.maps_dir / name;
    // A map file that is already there may hold the user's edits, so it is not overwritten.
    if (has_metadata(path)) continue;
    if (auto written = korv::write_text_file(path, write_device_map_json(map)); !written) return written;
  }
  // Written last because a missing connections.json is what marks a first run: if a map fails
  // above, the next start tries the missing samples again.
  return write_connections_json(store.connections_path(), sample_connections());
}

// Sets an unreadable file aside and notes its problem. Gives whether it was set aside.
bool keep_aside(ModbusStore& store, const std::filesystem::path& path, std::string_view title, const std::string& message) {
  // The current time goes into the kept file's name.
  auto kept = korv::keep_broken_file(path, std::chrono::system_clock::now());
  if (kept) {
    korv::log_warn("store", fmt::format("kept the unreadable {} as {}", path.filename().string(), kept->filename().string()));
    store.problems.push_back(
        StoreProblem{std::string(title), fmt::format("{}. Kept as {}.", message, kept->filename().string())});
    return true;
  }
  store.problems.push_back(StoreProblem{
      std::string(title),
      fmt::format("{}. It could not be kept aside ({}), so it is left as it is.", message, kept.error().message())});
  return false;
}

// Fills `profiles`, or leaves it empty and records why. A failed read and a failed parse take the
// same path, since both carry their reason as a string.
void load_connections(ModbusStore& store) {
  const auto path = store.connections_path();
  auto text = read_text(path);
  auto parsed = text ? read_connections_json(*text) : std::unexpected(text.error());
  if (parsed) {
    store.profiles = std::move(*parsed);
    return;
  }
  // An earlier problem with the folders or samples is the likelier cause, so its text is kept.
  if (!store.load_problem) store.load_problem = "connections.json: " + parsed.error();
  // A first run that could not write its samples leaves nothing to keep.
  if (!has_metadata(path)) return;
  if (keep_aside(store, path, "Saved Modbus connections could not be read", parsed.error())) {
    // So the next start is no first run; a failure here only means the next save writes it.
    (void)write_connections_json(path, {});
  }
}

void load_settings(ModbusStore& store) {
  const auto path = store.settings_path();
  // Having no settings file is normal and no problem: the defaults of ModbusSettings stay in
  // force.
  if (!has_metadata(path)) return;
  auto text = read_text(path);
  auto parsed = text ? read_settings_json(*text) : std::unexpected(text.error());
  if (parsed) {
    store.settings = *parsed;
    return;
  }
  store.settings_problem = "settings.json: " + parsed.error();
  // Unlike for the connections, no replacement is written, because a missing settings.json simply
  // means the defaults.
  keep_aside(store, path, "Modbus settings could not be read", parsed.error());
}

// Holds what both sample connections share, so the two differ only in id, name, color, transport
// and device name.
ConnectionProfile sample(std::string id, std::string name, std::string color, TransportProfile transport,
                         std::string device_name) {
  ConnectionProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = "bench";
  p.color = std::move(color);
  p.transport = std::move(transport);
  p.timeout_ms = 300;
  p.interval_ms = 1000;
  p.max_per_read = 64;
  p.retries = 0;
  p.readback = true;
  p.notation = "protocol";
  DeviceProfile d;
  d.unit = 10;
  d.name = std::move(device_name);
  d.map_file = "cold-room-controller.mbmap.json";
  d.enabled = true;
  p.devices.push_back(std::move(d));
  return p;
}

}  // namespace

std::vector<ConnectionProfile> sample_connections() {
  TransportProfile sim;
  sim.kind = TransportProfile::Kind::Simulator;
  sim.map_file = "cold-room-controller.mbmap.json";
  sim.unit = 10;
  // The client sample below connects to this same address and port, so it reaches the simulator
  // once that is running. Change both together.
  sim.tcp_bind = "127.0.0.1:5020";
  sim.rtu = true;
  sim.sim_line = true;
  sim.line = LineSettings{57600, 8, engine::Parity::None, 1};
  TransportProfile client;
  client.kind = TransportProfile::Kind::Tcp;
  client.host = "127.0.0.1";
  client.port = 5020;
  std::vector<ConnectionProfile> out;
  out.push_back(sample("mbsim", "Simulator", "#7B61D1", std::move(sim), "Simulated cold room"));
  out.push_back(sample("linea", "Simulator over TCP", "#1E9AA6", std::move(client), "Cold room controller"));
  return out;
}

ModbusStore ModbusStore::load(const StoreFolders& folders, bool read_maps) {
  ModbusStore store;
  store.modbus_dir = folders.modbus;
  store.maps_dir = folders.maps;
  store.recordings_dir = folders.recordings;
  // Stops at the first folder that fails, so `load_problem` names that failure and later folders
  // are not attempted.
  for (const auto* folder : {&folders.modbus, &folders.maps, &folders.recordings}) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) {
      store.load_problem = "Could not create the data folders: " + ec.message();
      break;
    }
  }
  // Has to come after the folders are created, as the samples are written into them, and before
  // `load_connections`, which then reads the fresh samples back like any other file.
  if (!has_metadata(store.connections_path())) {
    if (auto written = write_first_run_samples(store); !written) {
      store.load_problem = "Could not write the sample files: " + written.error().message();
    }
  }
  load_connections(store);
  load_settings(store);
  store.secrets = SshSecretSource::with_memory_store();
  // When false, `maps` is still empty on return and the caller has to fill it.
  if (read_maps) load_maps_folder(store);
  return store;
}

std::expected<void, std::error_code> ModbusStore::save_profiles() const {
  // The unreadable file that could not be set aside is the user's only copy.
  if (keep_connections_file_) return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  return write_connections_json(connections_path(), profiles);
}

// The id alone decides between replacing and appending. A replaced profile keeps its place, so the
// file order does not change.
std::expected<void, std::error_code> ModbusStore::upsert_profile(ConnectionProfile profile) {
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == profile.id; });
  if (it != profiles.end()) {
    *it = std::move(profile);
  } else {
    // Appending can move the vector's storage, which invalidates pointers handed out by
    // `find_profile`.
    profiles.push_back(std::move(profile));
  }
  return save_profiles();
}

// Gives a pointer into `profiles`, to be used only until that list changes. If an id occurs twice,
// the first one wins, the same one `upsert_profile` replaces.
const ConnectionProfile* ModbusStore::find_profile(std::string_view id) const {
  for (const auto& p : profiles) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

std::string ModbusStore::id_from_name(std::string_view name) const {
  // Every byte that is no ASCII letter or digit (those of other characters included) is a
  // dash; runs of dashes and dashes at the ends go.
  std::string base;
  bool dash = false;
  for (char ch : name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z');
    if (!keep) {
      dash = true;
      continue;
    }
    // The dash is only remembered until the next kept character, which is how runs shrink to one
    // and the ends stay clean. "Boiler  House (PLC)" gives "boiler-house-plc": two spaces make one
    // dash, and the closing bracket's dash is never written.
    if (dash && !base.empty()) base.push_back('-');
    dash = false;
    base.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  if (base.empty()) base = "connection";
  const auto taken = [&](const std::string& id) {
    return find_profile(id) != nullptr || std::find(known_ids.begin(), known_ids.end(), id) != known_ids.end();
  };
  std::string candidate = base;
  // The plain base is tried first and numbering starts at 2. With "pump" and "pump-2" taken, the
  // result is "pump-3". The id is not reserved, so a second call before the profile is added gives
  // the same one.
  for (std::uint64_t n = 2; taken(candidate); ++n) candidate = fmt::format("{}-{}", base, n);
  return candidate;
}

std::expected<void, std::string> save_device_map(ModbusStore& store, std::string_view file_name, const DeviceMap& map) {
  // Checked before the name is joined to the folder path, so a refused name touches neither the
  // disk nor `maps`.
  if (!is_map_file_name(file_name)) return std::unexpected(fmt::format("\"{}\" is not a map file name", file_name));
  if (auto written = korv::write_text_file(store.maps_dir / file_name, write_device_map_json(map)); !written) {
    return std::unexpected(written.error().message());
  }
  // Reached only after a successful write, so a failed save leaves the old entry in place. The new
  // shared map lets holders of the old one go on using it, and an entry that carried an error is
  // cleared. The stamp is taken after the write, so it describes the file just saved.
  store.maps.insert_or_assign(std::string(file_name), MapEntry{std::make_shared<const DeviceMap>(map), std::nullopt,
                                                                map_file_stamp(store.maps_dir / file_name)});
  return {};
}

std::optional<MapFileStamp> map_file_stamp(const std::filesystem::path& path) {
  // The error-code overloads report a failure here instead of throwing. A file that vanishes
  // between the two calls gives none, not half a stamp.
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return MapFileStamp{modified, size};
}

}  // namespace mb::ui
