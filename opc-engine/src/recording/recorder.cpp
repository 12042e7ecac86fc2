// The "opc-recorder" thread: the folder's setup, the main loop over the channel with its flush and
// save timers, the handling of each message, and the finish with its final manifest.
#include "opc/recording/recorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string_view>

#include "korv/log.hpp"
#include "korv/whole_items.hpp"
#include "korv/write_file.hpp"
#include "opc/nodeid/node_id.hpp"
#include "opc/recording/folder.hpp"
#include "opc/recording/pcapng.hpp"
#include "opc/recording/values_line.hpp"

namespace opc {

namespace {

constexpr std::string_view log_target = "opc_engine::engine";
constexpr std::size_t file_buffer_size = 8192;
constexpr std::chrono::milliseconds wait_step{500};

// A file of whole items (rows, blocks) written through an 8 KiB buffer: everything is written or
// the error returned. A write that fails cuts the file back to the end of its last whole item
// (the part that went in is taken off again); after it nothing more is written. `marks` counts
// a second kind among the items (the chunks that are messages).
class BufferedFile {
 public:
  BufferedFile() = default;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile() { close(); }

  std::expected<void, std::error_code> open(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    buffer_.reserve(file_buffer_size);
    return {};
  }
  // Writes `items` whole items (none for a header), `marks` of them of the second kind.
  std::expected<void, std::error_code> write(std::string_view bytes, std::uint64_t items, std::uint64_t marks = 0) {
    if (failed_) return std::unexpected(*failed_);
    const Tally tally{items, marks, items != 0 ? bytes.size() : 0};
    if (buffer_.size() + bytes.size() > file_buffer_size) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (bytes.size() >= file_buffer_size) return write_out(bytes, tally);
    }
    buffer_.append(bytes);
    buffered_ += tally;
    return {};
  }
  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes, std::uint64_t items,
                                             std::uint64_t marks = 0) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), items, marks);
  }
  // Hands the buffered bytes to the file.
  std::expected<void, std::error_code> flush() {
    if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (failed_) return std::unexpected(*failed_);
    if (buffer_.empty()) return {};
    auto written = write_out(buffer_, buffered_);
    buffer_.clear();
    buffered_ = {};
    return written;
  }
  // What the file holds whole: its items, the marked ones among them, and their bytes.
  struct Tally {
    std::uint64_t items = 0, marks = 0, bytes = 0;
    Tally& operator+=(const Tally& o) {
      items += o.items;
      marks += o.marks;
      bytes += o.bytes;
      return *this;
    }
  };
  const Tally& written() const { return written_; }
  // The buffer is written out once more; errors here are ignored.
  void close() {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  std::expected<void, std::error_code> write_out(std::string_view bytes, const Tally& tally) {
    if (auto r = korv::append_whole(fd_, file_bytes_, bytes); !r) {
      failed_ = r.error();
      return r;
    }
    file_bytes_ += bytes.size();
    written_ += tally;
    return {};
  }

  int fd_ = -1;
  std::string buffer_;
  Tally buffered_, written_;
  std::uint64_t file_bytes_ = 0;
  std::optional<std::error_code> failed_;
};

struct WriteFailure {
  std::string text;
};

class Recorder {
 public:
  explicit Recorder(RecorderStart& s) : s_(s), status_(*s.status), manifest_(s.manifest) {}

  void run() {
    if (!setup()) {
      s_.channel->close_receiver();
      announce_end();
      return;
    }
    std::optional<WriteFailure> failure = first_save();
    if (!failure) failure = main_loop();
    finish(std::move(failure));
    announce_end();
  }

 private:
  // Folder and files, their headers and the first flush; false after a setup failure.
  bool setup() {
    const std::string& name = manifest_.name;
    if (!plain_folder_name(name)) {
      korv::log_warn(log_target, "the recording folder could not be created",
                     {{"root", s_.root.string()}, {"error", "`" + name + "` is not a plain folder name"}});
      return setup_failed("`" + name + "` is not a plain folder name");
    }
    std::error_code ec;
    std::filesystem::create_directories(s_.root, ec);
    if (ec) return setup_failed(ec);
    auto folder = create_recording_folder(s_.root, name);
    if (!folder) return setup_failed(folder.error());
    if (auto opened = values_.open(*folder / values_file_name); !opened) return setup_failed(opened.error());
    std::string header(values_csv_header);
    header += '\n';
    if (auto written = values_.write(header, 0); !written) return setup_failed(written.error());
    if (auto opened = trace_.open(*folder / trace_file_name); !opened) return setup_failed(opened.error());
    if (auto written = trace_.write(pcapng_trace_header(recording_application_name), 0); !written)
      return setup_failed(written.error());
    if (auto flushed = values_.flush(); !flushed) return setup_failed(flushed.error());
    if (auto flushed = trace_.flush(); !flushed) return setup_failed(flushed.error());
    folder_ = *folder;
    status_.set_folder(*folder);
    manifest_.name = folder->filename().string();
    namespaces_ = manifest_.namespaces;
    return true;
  }

  bool setup_failed(std::error_code error) {
    korv::log_warn(log_target, "the recording folder could not be created",
                   {{"root", s_.root.string()}, {"error", error.message()}});
    return setup_failed(error.message());
  }
  bool setup_failed(std::string text) {
    status_.set_error(s_.root.string() + ": " + text);
    // Closed before the state says failed, so whoever sees the failure finds sends refused.
    s_.channel->close_receiver();
    status_.state.store(recording_failed);
    return false;
  }

  std::optional<WriteFailure> first_save() {
    status_.state.store(recording_running);
    return save_running();
  }

  std::optional<WriteFailure> main_loop() {
    auto last_flush = std::chrono::steady_clock::now();
    auto last_save = last_flush;
    for (;;) {
      auto got = s_.channel->receive_until(std::chrono::steady_clock::now() + wait_step);
      if (std::holds_alternative<RecorderChannel::Closed>(got)) {
        status_.state.store(recording_saving);
        return std::nullopt;
      }
      if (auto* message = std::get_if<RecorderMessage>(&got))
        if (auto failed = handle(*message)) return failed;
      const auto now = std::chrono::steady_clock::now();
      if (now - last_flush >= std::chrono::seconds(1)) {
        if (auto failed = flush_both()) return failed;
        last_flush = std::chrono::steady_clock::now();
      }
      if (std::chrono::duration_cast<std::chrono::seconds>(now - last_save).count() > 4) {
        if (auto failed = save_running()) return failed;
        last_save = std::chrono::steady_clock::now();
      }
    }
  }

  std::optional<WriteFailure> handle(RecorderMessage& message) {
    return std::visit([&](auto& m) { return on(m); }, message);
  }

  std::optional<WriteFailure> on(RecordedChunk& chunk) {
    const bool is_message = chunk.bytes.size() < 4 || chunk.bytes[3] != 'C';
    TraceCapture capture;
    capture.chunk = std::move(chunk.bytes);
    capture.direction = chunk.outgoing ? korv::PacketDirection::sent : korv::PacketDirection::received;
    capture.token_id = chunk.token_id;
    capture.secure_channel_id = chunk.secure_channel_id;
    capture.sequence_number = chunk.sequence_number;
    capture.request_id = chunk.request_id;
    capture.wire_size = chunk.wire_size;
    const std::int64_t time = chunk.captured_at.time;
    const auto block = pcapng_chunk_block(capture, file_time_to_unix_us(time < 0 ? 0 : static_cast<std::uint64_t>(time)));
    if (auto written = trace_.write(block, 1, is_message ? 1 : 0); !written) return write_failed(written.error());
    status_.chunks.fetch_add(1);
    if (is_message) status_.messages.fetch_add(1);
    status_.bytes.fetch_add(block.size());
    return std::nullopt;
  }

  std::optional<WriteFailure> on(RecordedNamespaces& ns) {
    namespaces_ = ns.namespaces;
    manifest_.namespaces = std::move(ns.namespaces);
    return std::nullopt;
  }

  std::optional<WriteFailure> on(RecordedInitial& initial) {
    for (const auto& sample : initial.values) {
      if (items_.contains(sample.node)) continue;
      ManifestItem item;
      item.node = recording_node_text(namespaces_, sample.node);
      item.name = sample.name;
      item.unit = unit_of(sample.node);
      item.data_type = data_type_name(sample.value.value);
      item.initial = manifest_initial(sample.value);
      add_item(sample.node, std::move(item));
    }
    return std::nullopt;
  }

  std::optional<WriteFailure> on(RecordedValues& batch) {
    for (const auto& sample : batch.values) {
      std::string node = recording_node_text(namespaces_, sample.node);
      auto it = items_.find(sample.node);
      if (it == items_.end()) {
        ManifestItem item;
        item.node = node;
        item.name = sample.name;
        item.unit = unit_of(sample.node);
        it = add_item(sample.node, std::move(item));
      }
      ManifestItem& item = manifest_.items[it->second];
      // An item recorded before its display name was read carries its node's text; the name
      // read later takes its place, as the item list shows it.
      if (sample.name != item.name && item.name == node_id_text(sample.node)) item.name = sample.name;
      if (!item.data_type) item.data_type = data_type_name(sample.value.value);
      line_.clear();
      append_values_line(line_, batch.time_ms, std::move(node), sample.value);
      if (auto written = values_.write(line_, 1); !written) return write_failed(written.error());
      status_.values.fetch_add(1);
      status_.bytes.fetch_add(line_.size());
    }
    return std::nullopt;
  }

  std::string unit_of(const NodeId& node) const {
    auto it = s_.units.find(node);
    return it == s_.units.end() ? std::string() : it->second;
  }

  std::unordered_map<NodeId, std::size_t>::iterator add_item(const NodeId& node, ManifestItem item) {
    manifest_.items.push_back(std::move(item));
    return items_.emplace(node, manifest_.items.size() - 1).first;
  }

  std::optional<WriteFailure> flush_both() {
    if (auto flushed = values_.flush(); !flushed) return write_failed(flushed.error());
    if (auto flushed = trace_.flush(); !flushed) return write_failed(flushed.error());
    return std::nullopt;
  }

  void copy_counters() {
    manifest_.values = status_.values.load();
    manifest_.chunks = status_.chunks.load();
    manifest_.messages = status_.messages.load();
    manifest_.dropped_values = status_.dropped_values.load();
    manifest_.dropped_chunks = status_.dropped_chunks.load();
  }

  std::optional<WriteFailure> save_running() {
    copy_counters();
    manifest_.state = RecordingState::Recording;
    manifest_.error.reset();
    if (auto saved = save_manifest(folder_, manifest_); !saved) return write_failed(saved.error());
    return std::nullopt;
  }

  static WriteFailure write_failed(std::error_code error) {
    korv::log_warn(log_target, "a recording write failed", {{"error", error.message()}});
    return WriteFailure{error.message()};
  }

  // After a failed write: the counts are those of what the files hold whole, the shown ones too.
  void count_what_was_written() {
    const auto& values = values_.written();
    const auto& trace = trace_.written();
    status_.values.store(values.items);
    status_.chunks.store(trace.items);
    status_.messages.store(trace.marks);
    status_.bytes.store(values.bytes + trace.bytes);
  }

  // A failed final flush still gets its final manifest, which says failed, with the error, the
  // end and what was written whole: the folder never claims to be recording after the recorder
  // is gone.
  void finish(std::optional<WriteFailure> failure) {
    s_.channel->close_receiver();
    auto values_flushed = values_.flush();
    auto trace_flushed = trace_.flush();
    if (!failure && !values_flushed) failure = write_failed(values_flushed.error());
    if (!failure && !trace_flushed) failure = write_failed(trace_flushed.error());
    if (failure) count_what_was_written();
    copy_counters();
    manifest_.state = failure ? RecordingState::Failed : RecordingState::Complete;
    manifest_.error = failure ? std::optional<std::string>(failure->text) : std::nullopt;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    manifest_.ended_ms = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    auto saved = save_manifest(folder_, manifest_);
    if (failure) {
      status_.set_error(failure->text);
      status_.state.store(recording_failed);
    } else if (!saved) {
      status_.set_error(saved.error().message());
      status_.state.store(recording_failed);
    } else {
      status_.state.store(recording_complete);
    }
    values_.close();
    trace_.close();
  }

  void announce_end() {
    if (s_.shared) s_.shared->write([](EngineModel&, std::uint64_t) {});
  }

  RecorderStart& s_;
  RecordingStatus& status_;
  Manifest manifest_;
  std::filesystem::path folder_;
  std::vector<std::string> namespaces_;
  std::unordered_map<NodeId, std::size_t> items_;
  std::string line_;
  BufferedFile values_, trace_;
};

}  // namespace

void run_recorder(RecorderStart& start) { Recorder(start).run(); }

void recorder_thread_entry(RecorderStart start) {
  run_recorder(start);
  start.shared.reset();
}

}  // namespace opc
