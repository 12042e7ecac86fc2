#pragma once
// On the connection threads: the connection task, its link and the byte streams under it.
// Asio lives here, never in the public headers.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conn_threads.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/scheduler.hpp"
#include "mb/engine/services.hpp"
#include "mb/engine/shared.hpp"
#include "mb/engine/stats.hpp"
#include "mb/engine/transport.hpp"
#include "recording_slot.hpp"
#include "ssh/tunnel_stream.hpp"

namespace mb::engine {

std::chrono::steady_clock::time_point instant_of(std::uint64_t us);
// The same instant as an absolute time of CLOCK_MONOTONIC, for the system's own waits.
timespec monotonic_at(std::uint64_t us);

// A serial port, a TCP socket or an SSH tunnel on the engine's io_context.
class ByteStream {
 public:
  explicit ByteStream(asio::ip::tcp::socket s) : s_(std::move(s)) {}
  explicit ByteStream(asio::serial_port p) : s_(std::move(p)) {}
  explicit ByteStream(SshTunnel t) : s_(std::move(t)) {}

  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  asio::awaitable<std::error_code> write_all(asio::const_buffer buf);
  // Writes what a TCP socket takes at once, without waiting, and moves `buf` past it; an
  // error only when the socket failed (a full send buffer is none). Other streams take nothing here.
  std::error_code write_ready(asio::const_buffer& buf);
  // The TCP socket under the stream, if it is one, for reads that need no wrapper.
  asio::ip::tcp::socket* tcp_socket() { return std::get_if<asio::ip::tcp::socket>(&s_); }
  // Bytes that can be read at once without waiting.
  std::size_t available();
  std::size_t read_ready(asio::mutable_buffer buf);
  void cancel();

 private:
  std::variant<asio::ip::tcp::socket, asio::serial_port, SshTunnel> s_;
};

enum class LinkFraming : std::uint8_t { Rtu = 0, Mbap = 1 };

struct LinkSetup {
  LinkFraming framing = LinkFraming::Mbap;
  bool echo = false;
  std::uint32_t inter_frame_us = 0;
  std::optional<LineSettings> line;
};

struct Link {
  std::unique_ptr<ByteStream> stream;
  std::vector<std::uint8_t> received;
  std::uint64_t last_activity_us = 0;
  std::optional<std::uint64_t> quiet_until_us;
  LinkSetup setup;
  std::uint16_t next_transaction = 1;
};

// The message channel of one task: the engine thread pushes, the task drains on its own thread.
// The queue and the two ends' marks are under the mutex; `waiter` is the task's thread's only,
// so a sender wakes the waiting task by posting the cancel of its timer to that thread, and
// rings the thread's wake when the task waits on the thread itself.
struct MessageChannel : std::enable_shared_from_this<MessageChannel> {
  explicit MessageChannel(asio::io_context& task_io, std::shared_ptr<const ThreadWake> thread_wake = nullptr)
      : io(task_io), wake_thread(std::move(thread_wake)) {}

  asio::io_context& io;                 // the task's
  asio::steady_timer* waiter = nullptr;  // the task's thread's only
  // The wake of the task's thread when it is one of the connection threads, rung for a task
  // that waits on the thread itself.
  const std::shared_ptr<const ThreadWake> wake_thread;

  // Any thread.
  void send(ConnectionMessage m) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_gone_) return;
      queue_.push_back(std::move(m));
      pending_.store(true, std::memory_order_release);
    }
    wake();
  }
  void close_senders() {
    {
      std::lock_guard lock(mutex_);
      senders_gone_ = true;
      pending_.store(true, std::memory_order_release);
    }
    wake();
  }

  // The task's thread, around a wait on the thread itself: false, and no wait begun, when a
  // message is already pending. Between the two, a message sent rings the thread's wake. (The
  // sender marks the message, then looks for the wait; the task marks the wait, then looks for
  // a message: one of the two sees the other's mark.)
  bool begin_direct_wait() {
    direct_waiting_.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!pending_.load(std::memory_order_relaxed)) return true;
    direct_waiting_.store(false, std::memory_order_relaxed);
    return false;
  }
  void end_direct_wait() { direct_waiting_.store(false, std::memory_order_relaxed); }

  // The task's thread: the next message, if one is queued. A queue seen empty costs no lock.
  std::optional<ConnectionMessage> take() {
    if (!pending_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      pending_.store(senders_gone_, std::memory_order_relaxed);
      return std::nullopt;
    }
    ConnectionMessage m = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty()) pending_.store(senders_gone_, std::memory_order_relaxed);
    return m;
  }
  // Whether a wait should not start: a message is queued or the senders are gone.
  bool ready() {
    if (!pending_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    return !queue_.empty() || senders_gone_;
  }
  bool senders_gone() {
    if (!pending_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mutex_);
    return senders_gone_;
  }
  // The task has ended: later messages are dropped.
  void close_receiver() {
    waiter = nullptr;
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
  }

 private:
  // Runs on the task's thread after what was queued before it, so a wait that began before
  // the message ends, and one that begins after it sees the message first.
  void wake() {
    asio::post(io, [self = shared_from_this()] {
      if (self->waiter) self->waiter->cancel();
    });
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (wake_thread && direct_waiting_.load(std::memory_order_relaxed)) wake_thread->ring();
  }

  std::mutex mutex_;
  std::deque<ConnectionMessage> queue_;  // under mutex_
  bool receiver_gone_ = false;           // under mutex_
  bool senders_gone_ = false;            // under mutex_
  // Set with a message queued or the senders gone, so the task's check of an empty channel,
  // made before every poll, takes no lock.
  std::atomic<bool> pending_{false};
  // The task waits on its thread itself (begin_direct_wait).
  std::atomic<bool> direct_waiting_{false};
};

// A reply's wait on the thread itself: an epoll set of the link's socket, the thread's wake and
// a timer for the read's deadline, made at the first wait and kept. The timer is set for the
// earliest deadline not yet passed and left so, since each read's deadline lies after the last
// one's: it fires at most once a timeout, and the wait it wakes early goes on through the
// reactor. A link's socket is put in the set at its first wait.
class DirectWait {
 public:
  DirectWait() = default;
  DirectWait(const DirectWait&) = delete;
  DirectWait& operator=(const DirectWait&) = delete;
  ~DirectWait();
  // The set holds the socket `socket_fd` of link `link` and the wake, and the timer fires no
  // later than `deadline_us` (now_us); false when the system refused any of it.
  bool prepare(int socket_fd, std::uint64_t link, int wake_fd, std::uint64_t deadline_us);
  enum class Woke { Socket, Timer, Other };
  // Waits for any of them; the wake is taken when it rang, the timer when it fired.
  Woke wait(const ThreadWake& wake);

 private:
  int epoll_ = -1;
  int timer_ = -1;
  bool failed_ = false;
  std::uint64_t armed_us_ = 0;  // 0: the timer is not set
  std::uint64_t link_ = 0;      // the link whose socket the set holds; 0: none
};

struct JobWriteRegister {
  std::uint8_t unit = 0;
  std::uint64_t register_index = 0;
  std::uint64_t request_id = 0;
  ModbusRequest request;
};
struct JobWriteBlocks {
  std::uint64_t request_id = 0;
  std::vector<std::pair<std::uint8_t, ModbusRequest>> blocks;
};
struct JobRead {
  std::uint8_t unit = 0;
  std::uint64_t request_id = 0;
  ModbusRequest request;
};
struct JobWrite {
  std::uint8_t unit = 0;
  std::uint64_t request_id = 0;
  ModbusRequest request;
};
struct JobPollNow {
  std::size_t device = 0;
};
using ConnectionJob = std::variant<JobPollNow, JobWriteRegister, JobWriteBlocks, JobRead, JobWrite>;

struct ExchangeResult {
  ExchangeOutcome outcome;
  std::optional<ModbusReply> reply;
  std::uint64_t sent_us = 0;
  std::uint64_t done_us = 0;
  std::optional<BadReply> bad;  // a failed exchange whose reply came but could not be taken
};

// A transaction's entries for the frame log, made and waiting for the publication that takes
// them in, and the buffers of the entries the full log let go then.
struct HeldFrames {
  std::optional<FrameLogEntry> late;  // the entry's own reply, come after its timeout, after it
  FrameLogEntry entry;
  std::vector<FrameLogEntry> strays;  // frames under other transaction ids, after the entry
  bool stats_now = false;             // the bus figures were made again with it
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counters;  // the recording's rows and frames
  std::vector<std::uint8_t> freed_request, freed_reply;
};

// One decoded register of a good reply, on its way into the shared state.
struct PollResult {
  std::size_t index = 0;
  Reading reading;
  std::optional<float> value;
};

// A stretch of a probe's refused block read one address at a time: the next address to read
// alone and the last one; it ends at the first address refused on its own unless it is `whole`.
struct ProbeEdge {
  RegisterKind kind = RegisterKind::Holding;
  std::uint16_t next = 0;
  std::uint16_t last = 0;
  bool downward = false;
  bool whole = false;
};

struct ConnectionTask {
  ConnectionTask(asio::io_context& io) : io(io), wake(io), deadline(io) {}

  asio::io_context& io;
  std::string id;
  // The state this task publishes into carries the same serial; a task replaced or removed
  // publishes into none, whenever it ends.
  std::uint64_t serial = 0;
  // Where the state with this serial was found last in the model's connections (task_state).
  mutable std::size_t state_place = SIZE_MAX;
  ConnectionProfile profile;
  std::shared_ptr<ModbusSharedState> shared;
  std::shared_ptr<RecordingSlot> recording;
  std::shared_ptr<MessageChannel> messages;
  LinkSetup setup;
  EngineSshSettings ssh;
  std::optional<Link> link;
  bool want_connected = false;
  bool connect_now = false;
  bool retry_on_failure = false;
  std::uint32_t attempts = 0;
  std::optional<std::uint64_t> reconnect_at;
  bool stop = false;
  bool cancelled = false;

  std::vector<DevicePoll> polls;
  std::deque<ConnectionJob> jobs;
  std::size_t cursor = 0;
  bool polling = true;
  ScanParams scan;  // mode None when idle
  std::uint32_t scan_progress = 0;
  // The probe's narrowing pass: the edges still to read one address at a time, and the
  // single reads planned and done so far.
  std::deque<ProbeEdge> scan_edges;
  std::uint32_t scan_narrow_planned = 0;
  std::uint32_t scan_narrow_done = 0;
  // The engine's latest scan ticket, and the ticket of the scan this task runs: a later scan
  // asked of any connection, or a stop, supersedes this one.
  std::shared_ptr<const std::atomic<std::uint64_t>> scan_ticket;
  std::uint64_t scan_run_ticket = 0;
  BusTimeline timeline;
  SchedulerStats stats;
  std::uint64_t stats_at_us = 0;
  std::uint32_t inter_frame_us = 0;
  float char_time_us = 0;

  asio::steady_timer wake;      // waits for a message or the deadline
  asio::steady_timer deadline;  // bounds one read or one connect
  std::uint64_t deadline_generation = 0;
  bool deadline_armed = false;        // the deadline timer waits
  std::uint64_t deadline_armed_us = 0;  // for this time
  std::uint64_t read_deadline_us = 0;   // the waiting read's deadline; 0 when no read waits
  bool read_timed_out = false;          // the deadline cancelled the waiting read
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(512);
  std::vector<PollResult> poll_results;  // reused by every good reply
  // Buffers of frames that left the full frame log, for the next request and reply.
  std::vector<std::uint8_t> spare_request;
  std::vector<std::uint8_t> spare_reply;
  // The list a register read's reply decodes its values into: a poll's good reply takes it as
  // its block's words and hands back the words it held.
  std::vector<std::uint16_t> spare_words;
  // While set, a good reply's frames are held (held_frames) for the poll to publish with the
  // reply's registers, in one publication; any other transaction's go out at once.
  bool hold_good_frames = false;
  std::optional<HeldFrames> held_frames;
  // The time a poll cycle's last reply came, for the loop's next pass to take as its time
  // instead of reading the clock; 0 when there is none. A pass that would wait reads the clock.
  std::uint64_t clock_hint_us = 0;
  // The number of connections on this task's thread, when it has one of its own making.
  const std::atomic<std::size_t>* thread_tasks = nullptr;
  std::shared_ptr<const ThreadWake> thread_wake;  // that thread's
  // When the task last let its thread run what was queued for it (a wait through the reactor);
  // a reply is waited for on the thread itself only while this is recent.
  std::uint64_t queue_run_us = 0;
  std::uint64_t link_serial = 0;  // counts the links made; the current one's
  DirectWait direct_wait;
  std::weak_ptr<ConnectionTask> self;
};

// A whole MBAP frame that came while a transaction waited, under another transaction id.
struct StrayFrame {
  std::uint64_t at_us = 0;
  std::uint16_t tid = 0;
  std::vector<std::uint8_t> bytes;
};
// The stray frames one transaction keeps for the frame log; a peer sending more is flooding,
// and the rest are passed over.
inline constexpr std::size_t max_kept_strays = 32;

// One transaction on the link: its frames, what came back and how it ended.
// Bytes that came on an RTU line while it went quiet after a request timed out: its late reply,
// `after_ms` after it was sent.
struct LateReply {
  std::uint64_t at_us = 0;
  std::uint32_t after_ms = 0;
  std::uint32_t timeout_ms = 0;
  std::uint8_t unit = 0;
  std::vector<std::uint8_t> bytes;
};

struct Transaction {
  std::vector<std::uint8_t> frame;
  std::vector<StrayFrame> strays;
  std::optional<LateReply> late;  // a reply that came after the timeout, while the line went quiet
  std::optional<std::vector<std::uint8_t>> reply_bytes;
  ExchangeOutcome outcome;
  std::optional<ModbusReply> reply;
  std::uint64_t sent = 0;
  std::uint64_t done = 0;
  std::optional<TransportError> link_error;  // the link failed
  bool gone = false;
  bool other_unit = false;  // the reply named another unit
};

// What one read with a deadline came to. Ended: the transaction stops here, and it says why
// (gone: the task went away; link_error: the link failed or the other side closed it).
enum class StreamRead { Data, Deadline, Ended };

// An MBAP exchange with its retries in synchronous steps around its waits, so that a coroutine
// runs it inline and a poll makes no coroutine frame for it. `start` and each step after a wait
// say what to wait for next: the rest of the request written (`unwritten`, then `written`),
// a read into `room` (then `read`), or nothing, the exchange ended with `result()` (none when
// the connection is gone).
class MbapExchange {
 public:
  enum class Wait { Write, Read, None };
  MbapExchange(ConnectionTask& task, const ModbusRequest& request, std::uint8_t unit, ExchangePurpose purpose,
               std::uint32_t timeout_ms, bool no_reply, std::uint32_t retries)
      : task_(task), request_(request), unit_(unit), purpose_(purpose), timeout_ms_(timeout_ms), no_reply_(no_reply),
        retries_(retries) {}
  Wait start();
  asio::const_buffer unwritten() const { return out_; }
  Wait written(std::error_code ec);
  asio::mutable_buffer room();
  Wait read(std::error_code ec, std::size_t n);
  std::optional<ExchangeResult>& result() { return result_; }

 private:
  // Each gives the next wait, or none when the try has ended and another begins.
  std::optional<Wait> after_write(std::error_code ec);
  std::optional<Wait> after_read(StreamRead r);
  std::optional<Wait> end_try();

  ConnectionTask& task_;
  const ModbusRequest& request_;
  std::uint8_t unit_;
  ExchangePurpose purpose_;
  std::uint32_t timeout_ms_;
  bool no_reply_;
  std::uint32_t retries_;
  Transaction t_;
  bool tried_ = false;  // t_ holds a try, to be made afresh for the next
  std::uint16_t tid_ = 0;
  asio::const_buffer out_;
  std::uint64_t deadline_ = 0;
  std::uint64_t now_known_ = 0;  // the clock's reading at the write, for the first read's check
  std::optional<ExchangeResult> result_;
};

// Whether the task is the only connection on its thread, so that nothing else waits for the
// thread while the task waits on it.
inline bool alone_on_thread(const ConnectionTask& task) {
  return task.thread_tasks && task.thread_tasks->load(std::memory_order_relaxed) == 1;
}

// The longest a connection alone on its thread waits for replies on the thread itself before
// one wait goes through the reactor, which runs what was queued for the thread. (What must run
// at once, a message or a stop, rings the thread's wake as well.)
inline constexpr std::uint64_t queue_run_every_us = 10'000;

// A reply's read waited for on the thread itself, by a connection alone on its thread: the
// socket, the thread's wake and the deadline's timer waited on in one epoll wait, then the
// bytes read. Two system calls and none of the reactor's work, where a read through the
// reactor makes a read that finds nothing, the reactor's wait and the read. The read's outcome (bytes read
// into `room`, the end of the stream or its error), or the deadline passed (the waiting read
// marked as timed out); none when the read is to wait through the reactor: the task is not
// alone, the thread has not run its queue for a while, a message is pending or came meanwhile,
// or the deadline's timer fired before the read's own deadline.
std::optional<std::tuple<std::error_code, std::size_t>> read_on_thread(ConnectionTask& task,
                                                                       asio::ip::tcp::socket& socket,
                                                                       asio::mutable_buffer room);

// Runs the MbapExchange `x` to its end, waiting in the coroutine that runs it (a macro, as a
// function awaiting the waits would be a coroutine frame of its own). A socket is waited on
// directly, with no cancellation slot: a stop cancels the stream itself (cancel_task), and a read
// tied to the task's signal would install and remove a handler for it at each poll. A tunnel is
// read through its own read.
#define MBAP_EXCHANGE_RUN(task, x)                                                                                     \
  for (auto w_ = (x).start(); w_ != MbapExchange::Wait::None;) {                                                       \
    if (w_ == MbapExchange::Wait::Write) {                                                                             \
      w_ = (x).written(co_await (task).link->stream->write_all((x).unwritten()));                                      \
    } else if (auto* sock_ = (task).link->stream->tcp_socket()) {                                                      \
      if (auto got_ = read_on_thread((task), *sock_, (x).room())) {                                                    \
        w_ = (x).read(std::get<0>(*got_), std::get<1>(*got_));                                                         \
        continue;                                                                                                      \
      }                                                                                                                \
      auto [ec_, n_] = co_await sock_->async_read_some(                                                                \
          (x).room(),                                                                                                  \
          asio::bind_cancellation_slot(asio::cancellation_slot(), asio::experimental::as_tuple(asio::use_awaitable))); \
      (task).queue_run_us = now_us();                                                                                  \
      w_ = (x).read(ec_, n_);                                                                                          \
    } else {                                                                                                           \
      auto [ec_, n_] = co_await (task).link->stream->read_some((x).room());                                            \
      w_ = (x).read(ec_, n_);                                                                                          \
    }                                                                                                                  \
  }

// The engine's hold on a task. The signal is emitted, and the task touched, only on the task's
// thread (stop_slot posts there); the seat counts the connection on its thread until the engine
// stops it, and is the engine thread's only.
struct TaskControl {
  asio::cancellation_signal signal;
  std::weak_ptr<ConnectionTask> task;
  asio::io_context* io = nullptr;  // the task's
  std::shared_ptr<ThreadSeat> seat;
};

// Spawns the task on the placement's io_context; the control cancels it.
std::shared_ptr<TaskControl> spawn_connection_task(Placement place, std::shared_ptr<ConnectionTask> task);

// The body of a connection task.
asio::awaitable<void> run_connection_task(std::shared_ptr<ConnectionTask> task);
void handle_connection_message(ConnectionTask& task, ConnectionMessage message);
void drain_messages(ConnectionTask& task);
void publish_status(ConnectionTask& task, ConnectionStatus status);
// The task's connection state in the model, or none when the connection has been replaced or
// removed since the task started.
ConnectionState* task_state(SharedModel& m, const ConnectionTask& task);
const ConnectionState* task_state(const SharedModel& m, const ConnectionTask& task);
void fail_pending_jobs(ConnectionTask& task, const std::string& text);
void link_lost(ConnectionTask& task, const TransportError& error);

// Opening transports.
asio::awaitable<std::expected<std::unique_ptr<ByteStream>, TransportError>> open_tcp(ConnectionTask& task,
                                                                                     const std::string& host,
                                                                                     std::uint16_t port);
std::expected<std::unique_ptr<ByteStream>, TransportError> open_serial(asio::io_context& io, const std::string& path,
                                                                       const LineSettings& line);
asio::awaitable<std::expected<std::unique_ptr<ByteStream>, TransportError>> open_tunnel_transport(
    ConnectionTask& task, const SshProfile& bastion, const std::string& host, std::uint16_t port);
// The tunnel under the 10 s deadline, shared by connections and the dialog's test.
asio::awaitable<std::expected<SshTunnel, TransportError>> ssh_connect_with_timeout(
    std::optional<std::string> secret, const SshProfile& profile, const std::string& device_host,
    std::uint16_t device_port, const std::string& known_hosts_path);

// The held frames into the frame log: under the write lock (nothing when none are held), then
// after the lock, which keeps the freed buffers and ends the hold; or both, in a publication
// of their own.
void add_held_frames(SharedModel& m, ConnectionTask& task);
void settle_held_frames(ConnectionTask& task);
void publish_held_frames(ConnectionTask& task);

// One transaction; nullopt when the connection is gone.
asio::awaitable<std::optional<ExchangeResult>> exchange(ConnectionTask& task, const ModbusRequest& request,
                                                        std::uint8_t unit, ExchangePurpose purpose,
                                                        std::uint32_t timeout_ms, bool no_reply);
asio::awaitable<std::optional<ExchangeResult>> exchange_with_retries(ConnectionTask& task, const ModbusRequest& request,
                                                                     std::uint8_t unit, ExchangePurpose purpose);

// Scans.
void start_scan(ConnectionTask& task, const ScanParams& params);
void cancel_scan(ConnectionTask& task);
void publish_scan_end(ConnectionTask& task);
asio::awaitable<void> scan_step(ConnectionTask& task);

inline std::uint32_t clamp_latency(std::uint64_t us) {
  return us > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(us);
}

}  // namespace mb::engine
