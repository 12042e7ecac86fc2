/*
 * Turns a typed path into files on disk and runs slow work away from the calling thread. The
 * certificate export goes from path check to temporary files to renames, and stops at the first
 * step that fails. The job functions start no thread themselves: they do the work where they are
 * called, put the outcome into a sender and then call the repaint. Threads come from two starters:
 * one detaches its thread, the other gives it to the caller to join. Failures travel back as
 * values or end in a log line.
 */
#include "module/file_jobs.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "korv/base64.hpp"
#include "korv/log.hpp"
#include "korv/thread.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;

// Follows symbolic links, so a link to a folder counts as one. The error code overload keeps a
// missing or unreadable path from throwing: it is simply no folder.
bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Does not follow links, so a dangling link still counts as present and is reported before a
// rename would replace it.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Expects the extension without its dot; only ASCII capitals are folded, so the result does not
// depend on the locale.
bool certificate_extension(std::string ext) {
  for (char& c : ext) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return ext == "der" || ext == "pem" || ext == "crt" || ext == "cer";
}

// Creates or truncates the file, writes every byte, flushes it to the disk.
std::expected<void, std::error_code> write_flushed(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  auto written = korv::write_all_fd(fd, bytes);
  // Flushed only after a complete write, so the first error is the one reported.
  if (written && ::fsync(fd) != 0) written = std::unexpected(std::error_code(errno, std::generic_category()));
  // The close comes first in the condition: it must run even after a failed write, or the
  // descriptor would leak. Its own error counts only when nothing failed earlier.
  if (::close(fd) != 0 && written) written = std::unexpected(std::error_code(errno, std::generic_category()));
  return written;
}

std::expected<void, std::error_code> rename_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// The job's last steps: one result, then the repaint.
template <class T>
void finish(Sender<T>& sender, T value, const std::function<void()>& repaint) {
  // Sent before the repaint is asked for, so the frame it causes can already find the result.
  sender.send(std::move(value));
  if (repaint) repaint();
}

}  // namespace

std::variant<ExportPaths, std::string> check_export_path(std::string_view typed) {
  const std::string_view text = korv::text::trim_white_space(typed);
  if (text.empty()) return std::string("Type where to write the files.");
  if (!text.starts_with('/')) return std::string("Type the full path, from the root of the disk.");
  if (text.ends_with('/') || text.ends_with('\\')) return std::string("That is a folder: add a file name.");
  if (is_folder(fs::path(text))) return std::string("That is a folder: add a file name.");
  std::string base(text);
  // A slash is certain to be found, since the text was checked to start with one.
  const auto slash = base.rfind('/');
  const std::string_view name = std::string_view(base).substr(slash + 1);
  // For "/certs/ours.CER" the slash is at 6 and the dot at 4 within the name, so the base is cut
  // to 11 characters, "/certs/ours". A name such as ".pem" has its dot at 0 and is kept whole, and
  // "ours.v2" keeps its ending and becomes "ours.v2.der".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    if (certificate_extension(std::string(name.substr(dot + 1)))) base.resize(slash + 1 + dot);
  }
  const fs::path base_path(base);
  if (!base_path.has_filename() || base_path.filename().empty()) return std::string("Add a file name.");
  const fs::path parent = base_path.parent_path();
  if (!parent.empty() && !is_folder(parent)) return "The folder " + parent.string() + " does not exist.";
  return ExportPaths{fs::path(base + ".der"), fs::path(base + ".pem")};
}

std::string pem_text(std::span<const std::uint8_t> der) {
  const std::string encoded =
      korv::base64_encode(std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  // The last append takes what is left: 136 characters give lines of 64, 64 and 8. Empty input
  // leaves just the two marker lines.
  for (std::size_t i = 0; i < encoded.size(); i += 64) {
    out.append(encoded, i, 64);
    out.push_back('\n');
  }
  out += "-----END CERTIFICATE-----\n";
  return out;
}

ExportOutcome export_certificate(std::string_view typed, std::span<const std::uint8_t> der, bool replace) {
  auto checked = check_export_path(typed);
  if (auto* sentence = std::get_if<std::string>(&checked)) return ExportFailed{std::move(*sentence)};
  const ExportPaths paths = std::get<ExportPaths>(std::move(checked));
  // Without leave to replace, existing targets are listed and nothing is written, so the caller
  // can ask and call again with the flag set.
  if (!replace) {
    ExportExists there;
    if (path_exists(paths.der)) there.paths.push_back(paths.der.string());
    if (path_exists(paths.pem)) there.paths.push_back(paths.pem.string());
    if (!there.paths.empty()) return there;
  }
  // The suffix goes after the full name, which keeps the temporary file in the target's folder: a
  // rename cannot cross file systems.
  const fs::path der_tmp = paths.der.string() + ".tmp";
  const fs::path pem_tmp = paths.pem.string() + ".tmp";
  // Both temporary files are complete before the first rename, so a full disk leaves existing
  // targets as they were.
  auto done = write_flushed(der_tmp, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
  if (done) done = write_flushed(pem_tmp, pem_text(der));
  if (done) done = rename_over(der_tmp, paths.der);
  if (done) done = rename_over(pem_tmp, paths.pem);
  if (!done) {
    // Cleanup errors go to a separate code so that the message below still names the original
    // failure. Removing a file that was never made or is already renamed does no harm.
    std::error_code ignored;
    fs::remove(der_tmp, ignored);
    fs::remove(pem_tmp, ignored);
    return ExportFailed{"Could not write the files: " + done.error().message()};
  }
  return ExportWritten{paths};
}

void export_certificate_job(std::string typed, std::vector<std::uint8_t> der, bool replace,
                            Sender<ExportOutcome> sender, std::function<void()> repaint) {
  finish(sender, export_certificate(typed, der, replace), repaint);
}

void write_file_job(std::filesystem::path path, std::string bytes, Sender<std::optional<std::string>> sender,
                    std::function<void()> repaint) {
  auto written = korv::write_text_file(path, bytes, {.mode = std::nullopt, .create_parents = false, .failed_step = nullptr});
  finish(sender, written ? std::optional<std::string>() : std::optional<std::string>(written.error().message()), repaint);
}

// The count is handed through to the outcome as given, not worked out from the bytes.
void item_ops_job(std::filesystem::path path, std::string bytes, std::uint64_t count, Sender<ItemsOutcome> sender,
                  std::function<void()> repaint) {
  auto written = korv::write_text_file(path, bytes, {.mode = std::nullopt, .create_parents = false, .failed_step = nullptr});
  if (written) finish(sender, ItemsOutcome{ItemsWritten{std::move(path), count}}, repaint);
  else finish(sender, ItemsOutcome{written.error().message()}, repaint);
}

void save_settings_snapshot(Settings snapshot, std::filesystem::path path) { save_settings_file(snapshot, path); }

// The thread is detached, so nobody can wait for it: a job must own what it uses or share its
// ownership.
std::expected<void, std::string> spawn_job(std::function<void()> job) {
  auto thread = korv::spawn_thread("opc-job", std::move(job));
  if (!thread) return std::unexpected("a background job did not start: " + thread.error().message());
  thread->detach();
  return {};
}

void work_on_worker(std::function<void()> work, bool hand_back) {
  auto job = [work = std::move(work), hand_back] {
    // Runs before the heap step below, so that what the work frees is already back in the heap by
    // then.
    work();
#ifdef __GLIBC__
    if (hand_back) {
      ::malloc_trim(0);
    } else {
      // The small blocks freed here wait in the heap's quick lists until the next large block is
      // freed or asked for, most often by the frame, which then merges every one of them: they
      // are merged here instead. glibc merges them whenever that limit is set, here to its
      // standard value (64 pointers' worth of bytes a block, over four).
      ::mallopt(M_MXFAST, static_cast<int>(64 * sizeof(std::size_t) / 4));
    }
#endif
  };
  if (!spawn_job(std::move(job))) korv::log_warn("opc_ui::job", "no worker");
}

void let_go_on_worker(std::shared_ptr<void> held, bool hand_back) {
  // Reset inside the work rather than left to the closure's destructor, which would run only after
  // the heap step. If others still share the object, this merely drops one reference.
  work_on_worker([held = std::move(held)]() mutable { held.reset(); }, hand_back);
}

// Takes the settings by value, so the caller may go on changing its own while the thread writes.
// The returned thread is still joinable, and destroying it unjoined would end the program.
std::expected<std::thread, std::string> spawn_settings_save(Settings snapshot, std::filesystem::path path) {
  auto thread = korv::spawn_thread("opc-settings", [snapshot = std::move(snapshot), path = std::move(path)]() mutable {
    save_settings_snapshot(std::move(snapshot), std::move(path));
  });
  if (!thread) return std::unexpected("a background job did not start: " + thread.error().message());
  return std::move(*thread);
}

}  // namespace opc::ui
