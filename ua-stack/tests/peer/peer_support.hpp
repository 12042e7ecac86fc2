#pragma once
// Reaching the node-opcua peer: the shared server of the ctest fixture, a private server for
// the tests that freeze or kill it, and a live capture on lo with tshark.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "ua/tap.hpp"

namespace ua_test {

// The port of the fixture's server (0 when the fixture did not run).
std::uint16_t shared_server_port();

// Ports for private servers. A test that frees its port for a while (a killed or restarting
// server) takes one of `restart_ports`, where no server of an unlocked scan is started.
struct PortRange {
  int first = 48401;
  int last = 48420;
};
inline constexpr PortRange restart_ports{48441, 48460};

class OwnServer {
 public:
  // `node_options` go before the script (e.g. "--security-revert=CVE-2023-46809").
  explicit OwnServer(std::vector<std::string> extra_args = {}, std::vector<std::string> node_options = {},
                     PortRange ports = {});
  ~OwnServer();
  bool ready() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return process_.pid(); }
  void signal(int sig) const;
  std::string log() const;
  // What the server printed on its standard output ("history FIRST LAST", "ready P").
  std::string output() const;
  // The server's PKI folder (its own certificate, trusted/ and rejected/ client certificates).
  std::filesystem::path pki() const { return dir_.path() / ("pki" + std::to_string(generation_)); }
  // Stops the server and starts it again on the same port, with the same PKI folder or a new
  // one (and so a new certificate). False when it does not come back.
  bool restart(bool new_pki);

 private:
  bool start(int port);
  korv_test::TempDir dir_{"ua-own-server"};
  korv_test::Process process_;
  std::vector<std::string> extra_args_, node_options_;
  std::uint16_t port_ = 0;
  int port_lock_ = -1;  // held while the port is ours
  int generation_ = 0;
};

// A chunk as the tap showed it, kept.
struct TappedChunk {
  ua::TapDirection direction;
  std::string message_type;
  char chunk_type;
  std::optional<std::uint32_t> request_id;
  std::optional<std::uint32_t> token_id;
  std::optional<std::uint32_t> sequence_number;
  std::vector<std::uint8_t> bytes;
  std::size_t body_start;
  std::size_t body_end;
};

// One OPC UA message as tshark lists it.
struct CapturedMessage {
  bool from_server = false;
  std::string message_type;
  char chunk_type = 0;
  std::uint32_t size = 0;
  std::optional<std::uint32_t> request_id;
  std::optional<std::uint32_t> token_id;         // the security header's, MSG and CLO
  std::optional<std::uint32_t> issued_token_id;  // an OPN response's SecurityToken
};

class LiveCapture {
 public:
  explicit LiveCapture(std::uint16_t port);
  ~LiveCapture();
  bool running() const { return started_; }
  // Stops tshark and reads the capture: the messages, and the bytes each side sent.
  bool finish();
  const std::vector<CapturedMessage>& messages() const { return messages_; }
  const std::vector<std::uint8_t>& client_bytes() const { return client_bytes_; }
  const std::vector<std::uint8_t>& server_bytes() const { return server_bytes_; }
  std::string problem() const { return problem_; }
  // What tshark wrote to its standard error (its packet and drop counts once stopped).
  std::string log() const;
  // The capture file (complete once finish() has run).
  std::filesystem::path file() const { return dir_.path() / "capture.pcapng"; }

 private:
  std::uint16_t port_;
  korv_test::TempDir dir_{"ua-capture"};
  korv_test::Process tshark_;
  bool started_ = false;
  std::vector<CapturedMessage> messages_;
  std::vector<std::uint8_t> client_bytes_, server_bytes_;
  std::string problem_;
};

bool running_as_root();

// A message as one line, the form the tests compare the tap and the capture in: ">MSGF 7 91"
// (direction, message type, chunk type, request id or "-", size).
std::string describe(const TappedChunk& t);
std::string describe(const CapturedMessage& m);

// Compares the tap with the capture: in each direction the same messages in the same order,
// and the tapped chunks equal to the bytes on the wire. Empty when they agree, else what differs.
std::string compare_with_capture(const std::vector<TappedChunk>& tapped, LiveCapture& capture);

// The test's message when the capture cannot run.
inline constexpr const char* live_capture_skip = "skipped: live capture on lo needs root";

}  // namespace ua_test
