#include "dialogs/transfer/transfer.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "actions/ops.hpp"
#include "store/store.hpp"
#include "dialogs/transfer/transfer_file.hpp"
#include "dialogs/transfer/transfer_view.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;
namespace cmd = engine::cmd;

// An entry's secret key and the last part of its secret id, in the order they are read.
struct SecretKey {
  std::string_view entry_key;
  std::string_view id_part;
};
constexpr std::array<SecretKey, 2> ssh_secret_keys = {SecretKey{"ssh_password", "ssh-password"},
                                                      SecretKey{"ssh_key_passphrase", "ssh-key-passphrase"}};

constexpr std::string_view store_not_open = "the secret store is not open yet";
constexpr std::string_view no_dialog_title = "No file dialog on this desktop";

std::string secret_id(std::string_view connection, std::string_view part) {
  return fmt::format("modbus/{}/{}", connection, part);
}

// A path "exists" when the file system reports its metadata.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

bool has_bastion(const ConnectionProfile& p) {
  return (p.transport.kind == Kind::Tcp || p.transport.kind == Kind::RtuOverTcp) && p.transport.ssh.has_value();
}

// Overwrites the secret texts an exported connection object carries.
void wipe_object_secrets(nlohmann::json& entry) {
  for (const auto& key : ssh_secret_keys)
    if (auto it = entry.find(key.entry_key); it != entry.end() && it->is_string()) korv::wipe_secret(it->get_ref<std::string&>());
}

// The fallback without a file dialog: export into the documents folder, or read
// connections.json from it.
void take_documents_folder(TransferContext& ctx, TransferDialog& dialog, TransferRequest purpose,
                           const std::string& failure) {
  const std::filesystem::path folder = korv::documents_folder(ctx.env);
  if (purpose == TransferRequest::export_file) {
    korv::log_warn("files", fmt::format("no file dialog for the export: {}", failure));
    const auto path = free_export_path(folder);
    if (!export_transfer_file(ctx, dialog, path)) return;
    // A notice of this dialog not yet shown gives way to the new one.
    std::erase_if(ctx.requests, [](const korv::WorkbenchRequest& r) {
      const auto* n = std::get_if<korv::request::Notice>(&r);
      return n && n->title == no_dialog_title;
    });
    ctx.requests.push_back(ops_notice(std::string(no_dialog_title), fmt::format("Connections exported to {}", path.string()),
                                      MB_GLYPH("download")));
    return;
  }
  korv::log_warn("files", fmt::format("no file dialog for the import: {}", failure));
  const auto path = folder / "connections.json";
  if (!path_exists(path)) {
    dialog.message = fmt::format("No file dialog on this desktop: put connections.json in {} and choose again", folder.string());
    return;
  }
  read_transfer_file(ctx, dialog, path);
}

}  // namespace

std::string import_button_label(std::size_t ticked) {
  return fmt::format("Import {} connection{}", ticked, ticked == 1 ? "" : "s");
}

bool transfer_has_map(const ModbusStore& store, std::string_view file_name) { return store.maps.contains(file_name); }

void start_transfer_choice(TransferContext& ctx, TransferDialog& dialog, TransferRequest request) {
  if (request == TransferRequest::none || dialog.pending) return;
  if (request == TransferRequest::export_file) {
    dialog.message.reset();
    dialog.export_report.reset();
    dialog.pending = PendingChoice{
        korv::FileDialogJob::start(ctx.runner, save_file_choice("Export connections", "connections.json", transfer_filter),
                                   ctx.repaint),
        request};
  } else {
    dialog.message.reset();
    dialog.import_report.reset();
    dialog.pending = PendingChoice{
        korv::FileDialogJob::start(ctx.runner, open_file_choice("Import connections", transfer_filter), ctx.repaint), request};
  }
}

void transfer_frame_start(TransferContext& ctx, TransferDialog& dialog) {
  const TransferRequest request = dialog.request;
  dialog.request = TransferRequest::none;
  start_transfer_choice(ctx, dialog, request);
  if (!dialog.pending) return;
  auto answer = take_file_choice(dialog.pending->answer);
  if (!answer) return;
  const TransferRequest purpose = dialog.pending->purpose;
  dialog.pending.reset();
  handle_transfer_answer(ctx, dialog, purpose, *answer);
}

void handle_transfer_answer(TransferContext& ctx, TransferDialog& dialog, TransferRequest purpose,
                            const korv::FileDialogResult& answer) {
  if (!answer) {
    take_documents_folder(ctx, dialog, purpose, answer.error());
  } else if (!*answer) {
    return;  // cancelled
  } else if (purpose == TransferRequest::export_file) {
    export_transfer_file(ctx, dialog, **answer);
  } else {
    read_transfer_file(ctx, dialog, **answer);
  }
}

bool export_transfer_file(TransferContext& ctx, TransferDialog& dialog, const std::filesystem::path& path) {
  std::vector<nlohmann::json> connections;
  connections.reserve(ctx.store.profiles.size());
  bool carries_secret = false;
  auto wipe_all = [&] {
    for (auto& c : connections) wipe_object_secrets(c);
  };
  korv::SecretBackend* backend = nullptr;
  if (dialog.include_passwords && ctx.store.secrets) backend = ctx.store.secrets->try_get();
  for (const ConnectionProfile& p : ctx.store.profiles) {
    nlohmann::json entry = travelling_entry(p);
    if (dialog.include_passwords && has_bastion(p)) {
      for (const auto& key : ssh_secret_keys) {
        // The GUI thread never waits for the secret store to open.
        auto value = backend ? backend->read(secret_id(p.id, key.id_part))
                             : std::expected<std::optional<std::string>, std::string>(std::unexpected(std::string(store_not_open)));
        if (!value) {
          wipe_all();
          wipe_object_secrets(entry);
          dialog.message = fmt::format("\"{}\": could not read its SSH secret: {}", p.name, value.error());
          return false;
        }
        if (!*value) continue;
        entry[std::string(key.entry_key)] = std::move(**value);
        korv::wipe_secret(**value);
        carries_secret = true;
      }
    }
    connections.push_back(std::move(entry));
  }
  std::string text = transfer_file_text(connections);
  wipe_all();
  korv::WriteOptions options;
  if (carries_secret) options.mode = 0600;
  const auto written = korv::write_text_file(path, text, options);
  if (carries_secret) korv::wipe_secret(text);
  if (!written) {
    dialog.message = fmt::format("{}: {}", path.string(), written.error().message());
    return false;
  }
  korv::log_info("store", fmt::format("exported {} connections; secrets included: {}", connections.size(),
                                      dialog.include_passwords ? "yes" : "no"));
  dialog.export_report = TransferExportReport{connections.size(), path};
  return true;
}

std::filesystem::path free_export_path(const std::filesystem::path& folder) {
  auto path = folder / "connections.json";
  for (std::uint64_t n = 2; path_exists(path); ++n) path = folder / fmt::format("connections-{}.json", n);
  return path;
}

void read_transfer_file(TransferContext& ctx, TransferDialog& dialog, const std::filesystem::path& path) {
  auto text = korv::read_whole_file(path);
  if (!text) {
    dialog.message = text.error();
    return;
  }
  auto entries = read_transfer_text(*text);
  // The file may carry plaintext secrets; its bytes go now.
  korv::wipe_secret(*text);
  if (!entries) {
    dialog.message = entries.error();
    return;
  }
  TransferPreview preview;
  preview.path = path;
  preview.entries = std::move(*entries);
  const auto has_map = [&](std::string_view file) { return transfer_has_map(ctx.store, file); };
  for (std::size_t i = 0; i < preview.entries.size(); ++i) {
    const EntryResult& entry = preview.entries[i];
    TransferPreviewRow row;
    if (entry) {
      const ConnectionProfile& p = entry->profile;
      row.name = p.name;
      row.summary = transport_summary(p);
      row.map_warning = import_map_warnings(p, has_map);
      row.already_saved = std::any_of(ctx.store.profiles.begin(), ctx.store.profiles.end(),
                                      [&](const ConnectionProfile& saved) { return saved.name == p.name; });
      if (!row.already_saved) preview.ticked.insert(i);
    } else {
      row.error = entry.error();
    }
    preview.rows.push_back(std::move(row));
  }
  dialog.preview = std::move(preview);
}

void run_transfer_import(TransferContext& ctx, TransferDialog& dialog) {
  if (!dialog.preview) return;
  TransferPreview preview = std::move(*dialog.preview);
  dialog.preview.reset();
  TransferImportReport report;
  std::vector<ConnectionProfile> saved;
  for (std::size_t i = 0; i < preview.entries.size(); ++i) {
    EntryResult& entry = preview.entries[i];
    if (!entry) {
      ++report.skipped;
      report.failures.push_back(entry.error());
      continue;
    }
    if (!preview.ticked.contains(i)) {
      ++report.skipped;
      continue;
    }
    ConnectionProfile profile = entry->profile;
    profile.id = ctx.store.id_from_name(profile.name);
    // A failed save must not leave the profile in memory, where the next save would write it.
    const std::vector<ConnectionProfile> before = ctx.store.profiles;
    if (auto written = ctx.store.upsert_profile(profile); !written) {
      ctx.store.profiles = before;
      ++report.skipped;
      report.failures.push_back(fmt::format("\"{}\" not saved: {}", profile.name, written.error().message()));
      continue;
    }
    for (const EntrySecret& secret : entry->secrets) {
      const auto key = std::find_if(ssh_secret_keys.begin(), ssh_secret_keys.end(),
                                    [&](const SecretKey& k) { return k.entry_key == secret.key; });
      if (key == ssh_secret_keys.end()) continue;
      korv::SecretBackend* backend = ctx.store.secrets ? ctx.store.secrets->try_get() : nullptr;
      auto stored = backend ? backend->write(secret_id(profile.id, key->id_part), secret.value)
                            : std::expected<void, std::string>(std::unexpected(std::string(store_not_open)));
      if (!stored) {
        korv::log_warn("secrets", fmt::format("imported SSH secret of {} not saved: {}", profile.name, stored.error()));
        report.warnings.push_back(
            fmt::format("{}: the SSH secret was not saved ({}); enter it again", profile.name, stored.error()));
      }
    }
    wipe_entry_secrets(entry->secrets);
    if (const auto& warning = preview.rows[i].map_warning)
      report.warnings.push_back(fmt::format("{}: {}", profile.name, *warning));
    korv::log_info("store", fmt::format("imported connection {} ({})", profile.name, profile.id));
    ++report.imported;
    saved.push_back(std::move(profile));
  }
  korv::log_info("store", fmt::format("imported {} connections from {}, {} skipped", report.imported,
                                      preview.path.string(), report.skipped));
  for (auto& p : saved) ctx.commands.push_back(cmd::LoadConnection{std::move(p)});
  dialog.import_report = std::move(report);
}

bool transfer_presses(TransferContext& ctx, TransferDialog& dialog, const TransferPresses& presses) {
  if (presses.export_file && !dialog.busy()) start_transfer_choice(ctx, dialog, TransferRequest::export_file);
  if (presses.choose_file && !dialog.busy()) start_transfer_choice(ctx, dialog, TransferRequest::import_file);
  if (presses.import_rows && dialog.preview) run_transfer_import(ctx, dialog);
  return !(presses.close_icon || presses.close || presses.should_close);
}

bool mb_transfer_dialog(TransferContext& ctx, TransferDialog& dialog) {
  transfer_frame_start(ctx, dialog);
  const std::size_t ticked = dialog.preview ? dialog.preview->ticked.size() : 0;
  const TransferPresses presses =
      draw_transfer_dialog(dialog, dialog.busy(), ticked, import_button_label(ticked), dialog.message);
  return transfer_presses(ctx, dialog, presses);
}

}  // namespace mb::ui
