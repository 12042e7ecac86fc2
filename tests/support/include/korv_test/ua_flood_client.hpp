#pragma once
// A hostile OPC UA client for send-queue tests, written on a raw socket with a small receive
// buffer: it says Hello, opens a channel under SecurityPolicy None, sends GetEndpoints requests
// without reading their answers while the server's resident memory is sampled, and at last
// reads what piled up, to the server's close.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korv_test {

// The resident memory of a process in KiB (VmRSS of /proc/<pid>/status), or -1.
inline long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

class UaFloodClient {
 public:
  // Connects to 127.0.0.1:port with SO_RCVBUF set to `receive_buffer` before the connect, so the
  // window it offers stays small.
  UaFloodClient(int port, std::string url, int receive_buffer = 4096) : url_(std::move(url)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~UaFloodClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  UaFloodClient(const UaFloodClient&) = delete;
  UaFloodClient& operator=(const UaFloodClient&) = delete;

  // HEL (with the receive buffer and MaxChunkCount given) and its ACK, OPN Issue and its
  // response; the channel and token ids are kept. Empty on success, else what went wrong.
  std::string open(std::uint32_t receive_buffer = 65535, std::uint32_t max_chunk_count = 0,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (fd_ < 0) return "no connection";
    Bytes hel = {'H', 'E', 'L', 'F', 0, 0, 0, 0};
    for (std::uint32_t v : {0u, receive_buffer, 65535u, 0u, max_chunk_count}) u32(hel, v);
    text(hel, url_);
    if (!send_all(sized(std::move(hel)))) return "the Hello could not be sent";
    auto ack = read_one(limit);
    if (!ack || std::memcmp(ack->data(), "ACK", 3) != 0) return "no ACK";
    Bytes opn = {'O', 'P', 'N', 'F', 0, 0, 0, 0};
    u32(opn, 0);
    text(opn, "http://opcfoundation.org/UA/SecurityPolicy#None");
    u32(opn, 0xFFFFFFFFu);  // no sender certificate
    u32(opn, 0xFFFFFFFFu);  // no receiver thumbprint
    u32(opn, sequence_++);
    u32(opn, request_id_++);
    node_id(opn, 446);  // OpenSecureChannelRequest
    request_header(opn);
    for (std::uint32_t v : {0u, 0u, 1u}) u32(opn, v);  // protocol version, Issue, mode None
    u32(opn, 0xFFFFFFFFu);                             // no client nonce
    u32(opn, 3'600'000);
    if (!send_all(sized(std::move(opn)))) return "the OpenSecureChannel request could not be sent";
    auto resp = read_one(limit);
    if (!resp || std::memcmp(resp->data(), "OPN", 3) != 0) return "no OpenSecureChannel response";
    // Header, policy URI, two empty byte strings, sequence header, type id, response header
    // (timestamp, handle, result, no diagnostics, no string table, no additional header),
    // server protocol version, then the token's channel and token ids.
    std::size_t at = 12;
    at += 4 + get(*resp, at);
    at += 4 + 4 + 8;
    at += (*resp)[at] == 0 ? 2 : 4;
    at += 8 + 4 + 4 + 1 + 4 + 3 + 4;
    if (at + 8 > resp->size()) return "the OpenSecureChannel response is short";
    channel_id_ = get(*resp, at);
    token_id_ = get(*resp, at + 4);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return {};
  }

  // Sends GetEndpoints requests, never reading, until `tick` (called about every 100 ms)
  // returns false or the server stops taking them for good. Returns how many were sent whole.
  std::size_t flood(const std::function<bool()>& tick) {
    std::size_t sent_whole = 0;
    Bytes pending;
    std::size_t offset = 0;
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
      if (std::chrono::steady_clock::now() >= next_tick) {
        if (!tick()) return sent_whole;
        next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      }
      if (offset == pending.size()) {
        pending = get_endpoints();
        offset = 0;
      }
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLOUT)) continue;
      const ssize_t n = ::send(fd_, pending.data() + offset, pending.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        offset += static_cast<std::size_t>(n);
        if (offset == pending.size()) ++sent_whole;
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        send_failed_ = true;
        while (tick()) ::poll(nullptr, 0, 100);
        return sent_whole;
      }
    }
  }
  bool send_failed() const { return send_failed_; }

  // What the client has read: whole messages, the last one's type, an ERR's status and reason,
  // and how the stream ended.
  struct Drained {
    std::size_t messages = 0;
    std::size_t bytes = 0;
    std::string last_type;
    std::uint32_t error_status = 0;
    std::string error_reason;
    bool closed = false;  // the server ended the stream (FIN)
    bool reset = false;   // the stream ended with a reset instead
  };
  // Reads what has arrived, at most `most` bytes, without waiting: a slow reader's sip.
  const Drained& read_some(std::size_t most) {
    while (most > 0 && !seen_.closed && !seen_.reset) {
      const std::size_t n = take(std::min(most, buffer_.size()));
      if (n == 0) break;
      most -= n;
    }
    return seen_;
  }
  // Reads until the server ends the stream or `limit` passes.
  const Drained& drain(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!seen_.closed && !seen_.reset) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) take(buffer_.size());
    }
    return seen_;
  }

 private:
  using Bytes = std::vector<std::uint8_t>;

  static void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void text(Bytes& b, const std::string& s) {
    u32(b, static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  static void node_id(Bytes& b, std::uint16_t id) {
    b.insert(b.end(), {0x01, 0x00, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)});
  }
  void request_header(Bytes& b) {
    b.insert(b.end(), {0x00, 0x00});  // no authentication token
    b.insert(b.end(), 8, 0);          // timestamp
    u32(b, ++handle_);
    u32(b, 0);            // return diagnostics
    u32(b, 0xFFFFFFFFu);  // audit entry id
    u32(b, 10'000);       // timeout hint
    b.insert(b.end(), {0x00, 0x00, 0x00});
  }
  static std::uint32_t get(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static Bytes sized(Bytes b) {
    const auto n = static_cast<std::uint32_t>(b.size());
    std::memcpy(b.data() + 4, &n, 4);
    return b;
  }
  Bytes get_endpoints() {
    Bytes m = {'M', 'S', 'G', 'F', 0, 0, 0, 0};
    for (std::uint32_t v : {channel_id_, token_id_, sequence_++, request_id_++}) u32(m, v);
    node_id(m, 428);  // GetEndpointsRequest
    request_header(m);
    text(m, url_);
    u32(m, 0xFFFFFFFFu);  // no locales
    u32(m, 0xFFFFFFFFu);  // no profiles
    return sized(std::move(m));
  }
  bool send_all(const Bytes& b) {
    std::size_t sent = 0;
    while (sent < b.size()) {
      const ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // One whole message, blocking up to `limit` (before the socket is made non-blocking).
  std::optional<Bytes> read_one(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Bytes got;
    std::size_t want = 8;
    while (got.size() < want) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      std::uint8_t buf[4096];
      const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, want - got.size()), 0);
      if (n <= 0) return std::nullopt;
      got.insert(got.end(), buf, buf + n);
      if (got.size() == 8) {
        want = get(got, 4);
        if (want < 8 || want > (1u << 24)) return std::nullopt;
      }
    }
    return got;
  }

  // One non-blocking read of up to `most` bytes into the stream, whose whole messages are
  // counted; the bytes read.
  std::size_t take(std::size_t most) {
    const ssize_t n = ::recv(fd_, buffer_.data(), most, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (n == 0) seen_.closed = true;
    if (n < 0) seen_.reset = true;
    if (n <= 0) return 0;
    stream_.insert(stream_.end(), buffer_.begin(), buffer_.begin() + n);
    seen_.bytes += static_cast<std::size_t>(n);
    while (stream_.size() - at_ >= 8) {
      const std::uint32_t size = get(stream_, at_ + 4);
      if (size < 8 || stream_.size() - at_ < size) break;
      seen_.last_type.assign(reinterpret_cast<const char*>(stream_.data() + at_), 3);
      if (seen_.last_type == "ERR" && size >= 16) {
        seen_.error_status = get(stream_, at_ + 8);
        const std::uint32_t len = get(stream_, at_ + 12);
        if (len != 0xFFFFFFFFu && 16 + std::size_t{len} <= size)
          seen_.error_reason.assign(reinterpret_cast<const char*>(stream_.data() + at_ + 16), len);
      }
      ++seen_.messages;
      at_ += size;
    }
    if (at_ > (1u << 20)) {
      stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ = 0;
    }
    return static_cast<std::size_t>(n);
  }

  int fd_ = -1;
  std::string url_;
  Bytes stream_;
  std::size_t at_ = 0;
  Bytes buffer_ = Bytes(65536);
  Drained seen_;
  std::uint32_t channel_id_ = 0, token_id_ = 0;
  std::uint32_t sequence_ = 1, request_id_ = 1, handle_ = 0;
  bool send_failed_ = false;
};

// One run of the never-reading client against a server process: the channel opened, then
// requests sent without reading for at least `at_least` and on until `given_up()` says the server
// has given up on the client (at most `limit`), the server's resident memory sampled all along,
// and a well-behaved client run again and again on another thread meanwhile (`well_behaved`
// gives what went wrong, empty when it was served) until the client has read to the end of
// the stream.
struct NeverReadingRun {
  std::string open_error;  // empty: the channel opened
  long start_kib = -1, peak_kib = -1;
  std::size_t requests = 0;
  bool given_up = false;
  UaFloodClient::Drained drained;
  std::size_t served = 0;           // runs of the well-behaved client
  std::vector<std::string> refused;  // what went wrong in those that failed
};

inline NeverReadingRun run_never_reading_client(int port, const std::string& url, pid_t server,
                                                std::chrono::milliseconds at_least,
                                                const std::function<bool()>& given_up,
                                                std::chrono::milliseconds limit,
                                                const std::function<std::string()>& well_behaved) {
  NeverReadingRun run;
  UaFloodClient client(port, url);
  run.open_error = client.open();
  if (!run.open_error.empty()) return run;
  run.start_kib = run.peak_kib = resident_kib(server);
  std::atomic<bool> flooding{true};
  std::thread other([&] {
    while (flooding) {
      auto failed = well_behaved();
      ++run.served;
      if (!failed.empty()) run.refused.push_back(std::move(failed));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  run.requests = client.flood([&] {
    run.peak_kib = std::max(run.peak_kib, resident_kib(server));
    const auto now = std::chrono::steady_clock::now();
    if (now - start < at_least) return true;
    run.given_up = given_up();
    return !run.given_up && now - start < limit;
  });
  // The client reads at once: the server keeps its ERR for one request timeout only, and the
  // well-behaved client's current run (a node-opcua start on a loaded machine can take longer
  // than that) goes on meanwhile, so it is served through the drain as well.
  run.drained = client.drain(std::chrono::seconds(60));
  flooding = false;
  other.join();
  return run;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine (256 MiB unless told otherwise) before it
// reuses them, and its redzones and shadow grow every block: the servers a test starts after
// `limit_sanitizer_quarantine()` keep 16 MiB of quarantine, and the allowance is 2.5 times the
// unsanitized one.
inline constexpr long flood_growth_allowance_kib = 160 * 1024;
#else
inline constexpr long flood_growth_allowance_kib = 64 * 1024;
#endif

// Under AddressSanitizer, the processes this test starts from now on keep a small quarantine
// (added to the ASAN_OPTIONS already set); elsewhere nothing.
inline void limit_sanitizer_quarantine() {
#if defined(__SANITIZE_ADDRESS__)
  const char* set = std::getenv("ASAN_OPTIONS");
  std::string options = set ? set : "";
  if (options.find("quarantine_size_mb") != std::string::npos) return;
  options += options.empty() ? "quarantine_size_mb=16" : ":quarantine_size_mb=16";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
}

// What a server that holds the client to its bound did otherwise, one line each: its memory grew
// past the allowance, it took too few requests, it did not give up on the client, the client
// did not find the answers, ERR Bad_TcpNotEnoughResources and the end of the stream, or the
// well-behaved client was not served throughout. Empty when it did all that.
inline std::string held_and_closed_faults(const NeverReadingRun& run) {
  if (!run.open_error.empty()) return "the channel did not open: " + run.open_error;
  std::string faults;
  auto fault = [&](bool bad, const std::string& what) {
    if (bad) faults += what + "\n";
  };
  const long growth = run.peak_kib - run.start_kib;
  fault(run.start_kib < 0 || growth >= flood_growth_allowance_kib,
        "the server grew by " + std::to_string(growth) + " KiB from " + std::to_string(run.start_kib) + " KiB");
  fault(run.requests <= 100, "only " + std::to_string(run.requests) + " requests were taken");
  fault(!run.given_up, "the server did not give up on the client");
  const auto& d = run.drained;
  fault(d.messages <= 1, "the client read " + std::to_string(d.messages) + " messages");
  fault(d.last_type != "ERR", "the last message was " + (d.last_type.empty() ? "none" : d.last_type) + ", not ERR");
  fault(d.error_status != 0x80810000u, "the ERR's status is " + std::to_string(d.error_status) +
                                           ", not Bad_TcpNotEnoughResources (" + d.error_reason + ")");
  fault(d.error_reason.find("did not read its responses") == std::string::npos,
        "the ERR's reason is \"" + d.error_reason + "\"");
  fault(!d.closed, d.reset ? "the stream ended with a reset" : "the stream did not end");
  fault(run.served < 2, "the well-behaved client ran " + std::to_string(run.served) + " times");
  for (const auto& r : run.refused) fault(true, "the well-behaved client was not served: " + r);
  return faults;
}

}  // namespace korv_test
