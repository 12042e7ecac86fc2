#pragma once
// The file work that never runs on the UI thread: writing an export, the certificate export as
// DER and PEM, the items CSV and the settings snapshot. Each job sends one result and then asks
// for a repaint.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "module/channel.hpp"
#include "store/settings_file.hpp"

namespace opc::ui {

struct ExportPaths {
  std::filesystem::path der;
  std::filesystem::path pem;
  friend bool operator==(const ExportPaths&, const ExportPaths&) = default;
};
// The two target files of a typed path ("/certs/ours.CER" -> /certs/ours.der and .pem), or the
// sentence that says what is wrong with it.
std::variant<ExportPaths, std::string> check_export_path(std::string_view typed);

// "-----BEGIN CERTIFICATE-----", the Base64 in lines of 64, "-----END CERTIFICATE-----", each
// line ending in a line feed.
std::string pem_text(std::span<const std::uint8_t> der);

struct ExportWritten {
  ExportPaths paths;
};
struct ExportExists {
  std::vector<std::string> paths;  // the DER path first
};
struct ExportFailed {
  std::string text;
};
using ExportOutcome = std::variant<ExportWritten, ExportExists, ExportFailed>;

// Both files written through temporary files, renamed only once both are on the disk.
ExportOutcome export_certificate(std::string_view typed, std::span<const std::uint8_t> der, bool replace);

void export_certificate_job(std::string typed, std::vector<std::uint8_t> der, bool replace,
                            Sender<ExportOutcome> sender, std::function<void()> repaint);

// None on success, else the system's error text.
void write_file_job(std::filesystem::path path, std::string bytes, Sender<std::optional<std::string>> sender,
                    std::function<void()> repaint);

struct ItemsWritten {
  std::filesystem::path path;
  std::uint64_t count = 0;
};
using ItemsOutcome = std::variant<ItemsWritten, std::string>;
void item_ops_job(std::filesystem::path path, std::string bytes, std::uint64_t count, Sender<ItemsOutcome> sender,
                  std::function<void()> repaint);

// Writes the snapshot to its path; errors are dropped, as every save writes the whole file.
void save_settings_snapshot(Settings snapshot, std::filesystem::path path);

// Runs a job on its own "opc-job" thread; "a background job did not start: <reason>" when the
// system refuses the thread.
std::expected<void, std::string> spawn_job(std::function<void()> job);
// `work` run on such a job; with `hand_back`, the free pages of the heap then go back to the
// system. Not run when no job starts.
void work_on_worker(std::function<void()> work, bool hand_back);
// What `held` holds, freed on such a job so that a plant-sized one costs the frame nothing; with
// `hand_back`, the heap's free pages then handed back. Freed where it is when no job starts.
void let_go_on_worker(std::shared_ptr<void> held, bool hand_back = false);
// Starts a save on an "opc-settings" thread; the caller joins it before it starts the next.
std::expected<std::thread, std::string> spawn_settings_save(Settings snapshot, std::filesystem::path path);

}  // namespace opc::ui
