// The recorder thread: the folder, the three data files, the manifest and the phases.
#include "recording/recorder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include "korv/pcapng.hpp"
#include "korv/whole_items.hpp"
#include "korv/write_file.hpp"
#include "mqtt/engine/recording/direction.hpp"
#include "mqtt/engine/recording/rows.hpp"
#include "mqtt/pcapng.hpp"
#include "mqtt/sparkplug/topic.hpp"

namespace mqtt::engine {

using namespace std::chrono_literals;

// The getters return copies made under the lock, because the recorder thread may replace these
// members while another thread reads them; a reference would outlive the lock.
std::string MqttRecordingStatus::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void MqttRecordingStatus::set_name(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}
// None until Recorder::start has made the folder and flushed the headers of its files.
std::optional<std::filesystem::path> MqttRecordingStatus::folder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}
void MqttRecordingStatus::set_folder(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}
std::optional<std::string> MqttRecordingStatus::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}
// Callers store the text before they set the phase to Failed, so whoever sees that phase also
// finds the reason.
void MqttRecordingStatus::set_error(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

// Never waits for room. The message is taken by value, so a refused one is destroyed here. The
// lock is released before notifying, so the woken receiver does not run straight into it.
bool RecorderQueue::try_send(RecorderMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (receiving_closed_ || items_.size() >= capacity_) return false;
    items_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

std::variant<RecorderMessage, RecorderQueue::TimedOut, RecorderQueue::Closed> RecorderQueue::receive(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ready_.wait_until(lock, deadline, [&] { return !items_.empty() || sending_closed_; });
  // Queued messages are handed out before Closed is reported, so whatever was accepted before the
  // senders left is still recorded.
  if (!items_.empty()) {
    RecorderMessage m = std::move(items_.front());
    items_.pop_front();
    return m;
  }
  if (sending_closed_) return Closed{};
  return TimedOut{};
}

// Called when a RecorderLink is destroyed, so letting go of the last reference to the link is what
// ends a recording normally.
void RecorderQueue::close_sending() {
  {
    std::lock_guard lock(mutex_);
    sending_closed_ = true;
  }
  ready_.notify_all();
}

void RecorderQueue::close_receiving() {
  // Declared before the lock and therefore destroyed after it: the dropped messages are freed with
  // the mutex already released, and senders are not held up meanwhile.
  std::deque<RecorderMessage> dropped;
  std::lock_guard lock(mutex_);
  receiving_closed_ = true;
  dropped.swap(items_);
}

namespace {

// A file behind a buffer of whole items. A write that fails cuts the file back to the end of
// its last whole item (the part that went in is taken off again), and after a failure nothing
// more is written: the buffer's items are dropped.
class BufferedFile final : public RecordingFile {
 public:
  // Takes ownership of the descriptor, which the destructor closes.
  explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(recording_buffer_bytes); }
  ~BufferedFile() override {
    (void)flush();
    ::close(fd_);
  }
  // Success may mean only that the bytes are buffered, so a disk error can surface in a later
  // write or flush. With 65,000 bytes waiting, 1,000 more would pass 65,536: the old ones are
  // flushed first and the new ones then buffered.
  std::expected<void, std::error_code> write(std::string_view bytes, std::uint64_t items) override {
    if (failed_) return std::unexpected(*failed_);
    if (buffer_.size() + bytes.size() > recording_buffer_bytes) {
      if (auto r = flush(); !r) return r;
      // Reached only with an empty buffer, so writing a large item directly cannot overtake
      // earlier ones.
      if (bytes.size() >= recording_buffer_bytes) return write_out(bytes, items);
    }
    buffer_.append(bytes);
    buffered_items_ += items;
    // Header bytes share the buffer with items but must stay out of the item byte count, hence a
    // separate sum instead of buffer_.size().
    if (items != 0) buffered_item_bytes_ += bytes.size();
    return {};
  }
  std::expected<void, std::error_code> flush() override {
    if (failed_) return std::unexpected(*failed_);
    if (buffer_.empty()) return {};
    const std::uint64_t item_bytes = buffered_item_bytes_;
    auto r = write_out(buffer_, buffered_items_, item_bytes);
    buffer_.clear();
    buffered_items_ = 0;
    buffered_item_bytes_ = 0;
    return r;
  }
  std::uint64_t items_written() const override { return items_; }
  std::uint64_t item_bytes_written() const override { return item_bytes_; }

 private:
  std::expected<void, std::error_code> write_out(std::string_view bytes, std::uint64_t items) {
    return write_out(bytes, items, items != 0 ? bytes.size() : 0);
  }
  // bytes_ is the file's length up to its last whole write, headers included, and is handed to
  // append_whole as the position it appends from. It and the counts advance only on success, so
  // they keep describing what the file holds whole.
  std::expected<void, std::error_code> write_out(std::string_view bytes, std::uint64_t items, std::uint64_t item_bytes) {
    if (auto r = korv::append_whole(fd_, bytes_, bytes); !r) {
      failed_ = r.error();
      return r;
    }
    bytes_ += bytes.size();
    items_ += items;
    item_bytes_ += item_bytes;
    return {};
  }

  int fd_;
  std::string buffer_;
  std::uint64_t buffered_items_ = 0, buffered_item_bytes_ = 0;
  std::uint64_t bytes_ = 0, items_ = 0, item_bytes_ = 0;  // written whole
  // The first error sticks: later writes and flushes return it without touching the file.
  std::optional<std::error_code> failed_;
};

std::string error_text(const std::error_code& e) { return e.message(); }

std::uint64_t wall_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // A clock set before 1970 gives a negative count, which would turn into a huge number when cast
  // to unsigned.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The view borrows the bytes and is valid only while `b` lives unchanged.
std::string_view as_text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

namespace {

constexpr std::uint16_t if_description = 3;

std::string capture_level_note(MqttVersion level) {
  const std::string_view v = level == MqttVersion::V311 ? "3.1.1" : "5.0";
  return fmt::format("MQTT {} session. A recording started on a live session holds no CONNECT: read it with "
                     "tshark -o 'mqtt.default_version:MQTT v{}'",
                     v, v);
}

// The section and its two interfaces, each naming the session's protocol level: tshark's MQTT
// dissector learns the level from a CONNECT, and without one reads every packet as 3.1.1.
Bytes capture_header_blocks(MqttVersion level) {
  namespace pc = korv::pcapng;
  const std::string note = capture_level_note(level);
  Bytes section;
  pc::append_u32(section, pc::byte_order_magic);
  pc::append_u16(section, 1);
  pc::append_u16(section, 0);
  // All ones is pcapng's mark for a section of unspecified length, which suits a file that grows
  // as packets arrive.
  pc::append_u64(section, ~std::uint64_t{0});
  pc::write_option(section, pc::opt_comment, note);
  pc::write_option(section, pc::shb_userappl, recording_application);
  pc::write_end_of_options(section);
  Bytes out = pc::make_block(pc::section_header_type, section);
  // pcapng numbers interfaces by the order of their blocks, so the client's direction is 0 and the
  // broker's is 1. The numbers from capture_interface in write_packet must agree with this order.
  for (const std::string_view name : {client_to_broker_name, broker_to_client_name}) {
    Bytes body;
    pc::append_u16(body, link_type_exported_pdu);
    pc::append_u16(body, 0);
    // A snapshot length of zero means that packets are not limited in length.
    pc::append_u32(body, 0);
    pc::write_option(body, pc::if_name, name);
    pc::write_option(body, if_description, note);
    pc::write_end_of_options(body);
    pc::append_block(out, pc::interface_description_type, body);
  }
  return out;
}

}  // namespace

// The body of one recording, used by a single thread. start() makes the folder and files, loop()
// takes messages from the queue until it is closed, the size limit is reached or a write fails,
// and finish() writes the closing manifest and sets the final phase. Holds references into the
// RecorderStart, which must outlive it. The status object is shared with other threads; the
// remaining members are not locked.
class Recorder {
 public:
  explicit Recorder(RecorderStart& s) : s_(s), status_(*s.status) {
    // Any version text other than "3.1.1" is treated as MQTT 5.
    level_ = s.meta.mqtt_version == "3.1.1" ? MqttVersion::V311 : MqttVersion::V5;
    text_.reserve(4096);
  }

  void run() {
    // A failed start skips finish(), which relies on all three files being open, so no manifest is
    // written; the reason is found only in the status.
    if (auto failure = start()) {
      status_.set_error(fmt::format("{}: {}", s_.root.string(), *failure));
      status_.phase = RecorderPhase::Failed;
      return;
    }
    std::optional<std::string> error = loop();
    finish(std::move(error));
  }

 private:
  // The start steps; the system's text of the first failure.
  std::optional<std::string> start() {
    // refuse_folder_name puts the root and ": " in front, and run() does the same for start
    // failures. Cutting the prefix off here keeps it from appearing twice.
    if (auto refused = refuse_folder_name(s_.root, s_.meta.name)) return refused->substr(s_.root.string().size() + 2);
    std::error_code ec;
    std::filesystem::create_directories(s_.root, ec);
    if (ec) return error_text(ec);
    std::string name = s_.meta.name;
    // mkdir both tests and claims a name in one step, so two recorders cannot end up in the same
    // folder. If "run" exists, "run-2" is tried, then "run-3". Any error other than an existing
    // name ends the search.
    for (std::uint32_t i = 1;; ++i) {
      name = i == 1 ? s_.meta.name : fmt::format("{}-{}", s_.meta.name, i);
      const auto path = s_.root / name;
      if (::mkdir(path.c_str(), 0755) == 0) break;
      if (errno != EEXIST) return error_text(std::error_code(errno, std::generic_category()));
      if (i == UINT32_MAX) return error_text(std::make_error_code(std::errc::file_exists));
    }
    folder_ = s_.root / name;
    const auto open = [&](std::string_view file, std::unique_ptr<RecordingFile>& out) -> std::optional<std::string> {
      auto f = s_.open_file(folder_ / file);
      if (!f) return error_text(f.error());
      out = std::move(*f);
      return std::nullopt;
    };
    const auto write = [](RecordingFile& f, std::string_view bytes) -> std::optional<std::string> {
      if (auto r = f.write(bytes, 0); !r) return error_text(r.error());
      return std::nullopt;
    };
    if (auto e = open("packets.pcapng", packets_)) return e;
    if (auto e = write(*packets_, as_text(capture_header_blocks(level_)))) return e;
    if (auto e = open("values.csv", values_)) return e;
    if (auto e = write(*values_, values_csv_header)) return e;
    if (auto e = open("events.csv", events_)) return e;
    if (auto e = write(*events_, events_csv_header)) return e;
    // Forces the buffered headers out now, so that a full disk fails the start instead of showing
    // up later in the loop.
    if (auto e = flush_all()) return e;
    // The name may have gained a number, and both the manifest and the status must carry the one
    // actually on disk.
    s_.meta.name = name;
    status_.set_folder(folder_);
    status_.set_name(name);
    return std::nullopt;
  }

  // Every file is flushed, one that fails or failed before included, so what each has taken
  // is on disk before its count is; the first error.
  std::optional<std::string> flush_all() {
    std::optional<std::string> first;
    for (RecordingFile* f : {packets_.get(), values_.get(), events_.get()})
      if (auto r = f->flush(); !r && !first) first = error_text(r.error());
    return first;
  }

  void copy_counters() {
    // The counters are loaded one after another while offer_to_recorder may still raise
    // dropped_packets on another thread, so they need not belong to a single instant.
    s_.meta.packets = status_.packets;
    s_.meta.values = status_.values;
    s_.meta.events = status_.events;
    s_.meta.bytes = status_.bytes;
    s_.meta.dropped_packets = status_.dropped_packets;
    s_.meta.limit_reached = status_.limit_reached;
  }

  std::optional<std::string> write_manifest() {
    if (auto r = write_recording_manifest(folder_, s_.meta); !r) return error_text(r.error());
    return std::nullopt;
  }

  // After a failed write: the counts are those of what the files hold whole, the shown ones too.
  void count_what_was_written() {
    status_.packets = packets_->items_written();
    status_.values = values_->items_written();
    status_.events = events_->items_written();
    status_.bytes = packets_->item_bytes_written() + values_->item_bytes_written() + events_->item_bytes_written();
  }

  std::optional<std::string> running_manifest() {
    copy_counters();
    s_.meta.state = RecordingState::Recording;
    s_.meta.error.reset();
    return write_manifest();
  }

  // The main loop; the failure that ended it, if any.
  std::optional<std::string> loop() {
    // The manifest is on disk before anyone is told the recording runs: a reader of the phase
    // may go and read the folder at once.
    if (auto e = running_manifest()) return e;
    status_.phase = RecorderPhase::Recording;
    auto last_flush = std::chrono::steady_clock::now();
    auto last_manifest = last_flush;
    for (;;) {
      // The half-second deadline lets an idle session reach the flush and manifest checks below
      // too, so buffered rows do not wait for the next packet.
      auto next = s_.queue->receive(std::chrono::steady_clock::now() + 500ms);
      if (std::holds_alternative<RecorderQueue::Closed>(next)) return std::nullopt;
      if (auto* m = std::get_if<RecorderMessage>(&next)) {
        std::uint64_t total = 0;
        std::optional<std::string> failure;
        if (auto* p = std::get_if<std::unique_ptr<RecordedPacket>>(m))
          failure = write_packet(**p, total);
        else
          failure = write_snapshot(*std::get<std::unique_ptr<RecorderSnapshot>>(*m), total);
        if (failure) return failure;
        // Tested after the message is written, so the one that crosses the limit is kept whole:
        // with a limit of 1,000 and 990 bytes so far, a packet adding 40 ends the recording at
        // 1,030. File headers are not part of the total.
        if (s_.meta.max_bytes != 0 && total >= s_.meta.max_bytes) {
          status_.limit_reached = true;
          return std::nullopt;
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - last_flush >= 1s) {
        if (auto e = flush_all()) return e;
        last_flush = now;
      }
      if (now - last_manifest >= 5s) {
        if (auto e = running_manifest()) return e;
        last_manifest = now;
      }
    }
  }

  // The lines of `rows` in one write; counts them and adds their bytes to `added`.
  template <class Row, class Line>
  std::optional<std::string> write_rows(const std::vector<Row>& rows, Line line, RecordingFile& file, std::atomic<std::uint64_t>& count,
                                        std::uint64_t& added) {
    if (rows.empty()) return std::nullopt;
    text_.clear();
    for (const auto& row : rows) line(row, text_);
    if (auto r = file.write(text_, rows.size()); !r) return error_text(r.error());
    // Counts rows that may still be only buffered. If they never reach the disk,
    // count_what_was_written puts the figure right at the end.
    count.fetch_add(rows.size());
    added += text_.size();
    return std::nullopt;
  }

  std::optional<std::string> write_packet(const RecordedPacket& p, std::uint64_t& total) {
    // Moves the session clock onto wall time: with a wall base of 1,000,000, an origin of 200 and
    // a session time of 700 the stamp is 1,000,500. A packet from before the origin gets the base
    // itself, as the unsigned difference would wrap. Both bases are zero until a snapshot arrives,
    // so it has to be queued ahead of the packets.
    const std::uint64_t timestamp = wall_base_us_ + (p.session_us > origin_base_us_ ? p.session_us - origin_base_us_ : 0);
    std::optional<std::string_view> topic;
    if (p.topic_empty && p.topic) topic = *p.topic;
    const Bytes block = pcapng_packet_block(timestamp, capture_interface(p.direction), p.bytes, capture_comment(p.number, topic));
    if (auto r = packets_->write(as_text(block), 1); !r) return error_text(r.error());
    status_.packets.fetch_add(1);
    PacketRows rows = packet_rows(host_, p, level_);
    std::uint64_t added = block.size();
    if (auto e = write_rows(rows.values, write_value_row, *values_, status_.values, added)) return e;
    if (auto e = write_rows(rows.events, write_event_row, *events_, status_.events, added)) return e;
    // fetch_add returns the value from before, so `added` is put on top to give the loop the new
    // total. An earlier return on failure leaves status_.bytes untouched.
    total = status_.bytes.fetch_add(added) + added;
    return std::nullopt;
  }

  // Takes over the host view and the clock bases that write_packet needs, then writes the state at
  // that moment as value rows. No capture block or event is written, so only the value and byte
  // counts move.
  std::optional<std::string> write_snapshot(RecorderSnapshot& s, std::uint64_t& total) {
    host_ = std::move(s.host);
    wall_base_us_ = s.wall_base_us;
    origin_base_us_ = s.origin_base_us;
    std::vector<ValueRow> rows;
    for (const auto& [key, node] : host_.nodes) {
      for (const auto& m : node.metrics) rows.push_back(metric_state_row(node, std::nullopt, m));
      for (const auto& [id, device] : node.devices)
        for (const auto& m : device.metrics) rows.push_back(metric_state_row(node, id, m));
    }
    for (const auto& latest : s.latest) {
      // Sparkplug topics add nothing here; the loop above has already put out the metrics held by
      // the host view.
      if (sparkplug::is_sparkplug_topic(latest.topic)) continue;
      auto more = message_value_rows(host_, latest.topic, latest.payload, latest.received_ms, "initial", false);
      for (auto& r : more) rows.push_back(std::move(r));
    }
    std::uint64_t added = 0;
    if (auto e = write_rows(rows, write_value_row, *values_, status_.values, added)) return e;
    total = status_.bytes.fetch_add(added) + added;
    return std::nullopt;
  }

  // The final phase is set after the closing manifest is written, so a reader who sees Complete
  // finds that manifest in the folder. An earlier error is kept over later ones, as the first is
  // the one that ended the recording.
  void finish(std::optional<std::string> error) {
    if (!error) status_.phase = RecorderPhase::Finishing;
    // Refuses new messages from here on and discards those still queued, which happens after a
    // reached limit or a failure. The discarded ones do not enter dropped_packets, which counts
    // refused sends.
    s_.queue->close_receiving();
    if (auto e = flush_all(); e && !error) error = std::move(e);
    // A failed final flush still gets its final manifest, so the folder never claims to be
    // recording after the recorder is gone.
    if (error) count_what_was_written();
    copy_counters();
    s_.meta.error = error;
    s_.meta.state = error ? RecordingState::Failed : RecordingState::Complete;
    s_.meta.ended_ms = wall_ms();
    // If this write fails the folder cannot tell, so the error is reported through the status
    // alone.
    if (auto e = write_manifest(); e && !error) error = std::move(e);
    if (error) {
      status_.set_error(*error);
      status_.phase = RecorderPhase::Failed;
    } else {
      status_.phase = RecorderPhase::Complete;
    }
    packets_.reset();
    values_.reset();
    events_.reset();
  }

  RecorderStart& s_;
  MqttRecordingStatus& status_;
  MqttVersion level_;
  std::filesystem::path folder_;
  std::unique_ptr<RecordingFile> packets_, values_, events_;
  std::string text_;
  SparkplugHostView host_;
  std::uint64_t wall_base_us_ = 0, origin_base_us_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<RecordingFile>, std::error_code> open_buffered_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return std::make_unique<BufferedFile>(fd);
}

// A name must stay one path component below the root: "/" or ".." would lead elsewhere, an empty
// name or "." is the root itself, and a NUL would cut short the C string given to mkdir.
std::optional<std::string> refuse_folder_name(const std::filesystem::path& root, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return fmt::format("{}: \"{}\" is not a folder name", root.string(), name);
  return std::nullopt;
}

// Turns exceptions into the Failed phase, since one that leaves a thread's function ends the whole
// process.
void run_mqtt_recorder(RecorderStart start) {
  auto status = start.status;
  try {
    Recorder(start).run();
  } catch (const std::exception& e) {
    status->set_error(e.what());
    status->phase = RecorderPhase::Failed;
  } catch (...) {
    status->set_error("the recorder failed");
    status->phase = RecorderPhase::Failed;
  }
  // Also needed when start() failed or something was thrown, as finish() may not have closed the
  // queue then. Closing it twice does no harm.
  start.queue->close_receiving();
}

std::shared_ptr<RecorderLink> find_recorder(MqttRecorders& recorders, const std::atomic<std::size_t>& active, std::string_view conn) {
  // Lets the common case without recordings skip the mutex. Relaxed order is enough because the
  // map is read under the lock; a recording added at this very moment may just miss a packet.
  if (active.load(std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard lock(recorders.mutex);
  if (recorders.entries.empty()) return nullptr;
  auto it = recorders.entries.find(std::string(conn));
  if (it == recorders.entries.end()) return nullptr;
  // The returned pointer keeps the link alive, so the queue's sending side stays open until the
  // caller lets go of it.
  return it->second.sender;
}

void offer_to_recorder(const RecorderLink& link, const RecordedPacket& packet) {
  MqttRecordingStatus& status = *link.status;
  if (status.phase.load() >= RecorderPhase::Complete) return;
  // The packet is copied before the queue is asked for room. The phase is read again after a
  // refusal, because the recorder may have ended meanwhile, and packets after the end are not
  // counted as dropped. Both tests depend on the declared order of RecorderPhase.
  if (!link.queue->try_send(std::make_unique<RecordedPacket>(packet)) && status.phase.load() <= RecorderPhase::Finishing)
    status.dropped_packets.fetch_add(1);
}

}  // namespace mqtt::engine
