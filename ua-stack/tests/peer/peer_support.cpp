#include "peer/peer_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace ua_test {

std::uint16_t shared_server_port() {
  std::ifstream in(UA_PEER_STATE);
  long pid = 0;
  int port = 0;
  if (!(in >> pid >> port)) return 0;
  return static_cast<std::uint16_t>(port);
}

namespace {
bool port_in_use(int port) {
  auto r = korv_test::run_capture({"ss", "-ltnH", "sport = :" + std::to_string(port)});
  return r.out.find(std::to_string(port)) != std::string::npos;
}

// A port of ours is held by a lock file for the server's whole life, also while it is killed
// or restarting, so that a test running beside it (in any build tree of the machine) does not
// start its server there. The lock goes with the process that holds it. -1 when another holds it.
int lock_port(int port) {
  const auto dir = std::filesystem::temp_directory_path() / "korvel-ua-peer-ports";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto file = dir / (std::to_string(port) + ".lock");
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

OwnServer::OwnServer(std::vector<std::string> extra_args, std::vector<std::string> node_options, PortRange ports)
    : extra_args_(std::move(extra_args)), node_options_(std::move(node_options)) {
  // From the top of the range; the default keeps away from the fixture's server, which takes
  // the lowest.
  for (int port = ports.last; port >= ports.first && port_ == 0; --port) {
    const int lock = lock_port(port);
    if (lock < 0) continue;
    if (!port_in_use(port) && start(port)) {
      port_ = static_cast<std::uint16_t>(port);
      port_lock_ = lock;
    } else {
      ::close(lock);
    }
  }
}

bool OwnServer::start(int port) {
  const std::string script = std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs";
  std::vector<std::string> argv = {korv_test::node_program()};
  argv.insert(argv.end(), node_options_.begin(), node_options_.end());
  for (std::string a : {script, std::string("--port"), std::to_string(port), std::string("--pki"), pki().string()})
    argv.push_back(a);
  argv.insert(argv.end(), extra_args_.begin(), extra_args_.end());
  korv_test::SpawnOptions options;
  options.stdout_file = dir_.path() / "out.txt";
  options.stderr_file = dir_.path() / "err.txt";
  std::filesystem::remove(dir_.path() / "out.txt");
  process_ = korv_test::Process(argv, options);
  const std::string ready = "ready " + std::to_string(port);
  const bool ok = korv_test::wait_until(
      [&] {
        if (!process_.running()) return true;
        std::ifstream in(dir_.path() / "out.txt");
        std::string line;
        while (std::getline(in, line))
          if (line == ready) return true;
        return false;
      },
      std::chrono::seconds(45));
  if (ok && process_.running()) return true;
  process_.stop();
  return false;
}

bool OwnServer::restart(bool new_pki) {
  if (port_ == 0) return false;
  ::kill(process_.pid(), SIGCONT);
  process_.stop(std::chrono::milliseconds(2000));
  if (new_pki) ++generation_;
  korv_test::wait_until([&] { return !port_in_use(port_); }, std::chrono::seconds(10));
  if (start(port_)) return true;
  port_ = 0;
  return false;
}

OwnServer::~OwnServer() {
  ::kill(process_.pid(), SIGCONT);
  process_.stop(std::chrono::milliseconds(2000));
  if (port_lock_ >= 0) ::close(port_lock_);
}

void OwnServer::signal(int sig) const { ::kill(process_.pid(), sig); }

std::string OwnServer::log() const { return korv_test::read_file(dir_.path() / "err.txt"); }
std::string OwnServer::output() const { return korv_test::read_file(dir_.path() / "out.txt"); }

bool running_as_root() { return ::geteuid() == 0; }

LiveCapture::LiveCapture(std::uint16_t port) : port_(port) {
  const auto file = dir_.path() / "capture.pcapng";
  korv_test::SpawnOptions options;
  options.stdout_file = dir_.path() / "tshark.out";
  options.stderr_file = dir_.path() / "tshark.err";
  tshark_ = korv_test::Process({"tshark", "-i", "lo", "-B", "64", "-f", "tcp port " + std::to_string(port), "-w", file.string()},
                               options);
  // tshark names the interface ("Capturing on 'Loopback: lo'") before its capture child has
  // the interface open, and reports "Capture started." once it has; on a loaded machine the two
  // can be seconds apart. A tshark that does not print the second line gets a second's grace.
  auto log = [&] { return korv_test::read_file(dir_.path() / "tshark.err"); };
  const bool confirmed = korv_test::wait_until(
      [&] { return log().find("Capture started") != std::string::npos; }, std::chrono::seconds(20));
  started_ = confirmed || log().find("Capturing on") != std::string::npos;
  if (started_) std::this_thread::sleep_for(std::chrono::milliseconds(confirmed ? 300 : 1000));
}

LiveCapture::~LiveCapture() { tshark_.stop(); }

std::string LiveCapture::log() const { return korv_test::read_file(dir_.path() / "tshark.err"); }

namespace {
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}
std::vector<std::uint8_t> from_hex(const std::string& h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    if (h[i] == ':') {
      --i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}
}  // namespace

bool LiveCapture::finish() {
  const auto file = (dir_.path() / "capture.pcapng").string();
  const std::string port = std::to_string(port_);
  // The capture child writes each packet as it takes it, and on a loaded machine it can be
  // seconds behind the wire: stopping it then loses the session's last messages. So wait until
  // the file holds the end of the last connection, a FIN from each side (at most 20 s, then
  // compare what there is).
  auto both_ends_closed = [&] {
    auto r = korv_test::run_capture({"tshark", "-r", file, "-T", "fields", "-E", "separator=/t", "-e", "tcp.stream", "-e",
                                     "tcp.srcport", "-e", "tcp.flags.fin"});
    if (!r.status.exited || r.status.code != 0) return false;
    long last = -1;
    bool client_fin = false, server_fin = false;
    for (const auto& line : split(r.out, '\n')) {
      auto cells = split(line, '\t');
      if (cells.size() < 3 || cells[0].empty()) continue;
      const long stream = std::stol(cells[0]);
      if (stream > last) {
        last = stream;
        client_fin = server_fin = false;
      }
      if (stream != last || (cells[2] != "1" && cells[2] != "True")) continue;
      (cells[1] == port ? server_fin : client_fin) = true;
    }
    return client_fin && server_fin;
  };
  korv_test::wait_until(both_ends_closed, std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tshark_.stop();
  auto fields = korv_test::run_capture({"tshark", "-r", file, "-d", "tcp.port==" + port + ",opcua", "-T", "fields",
                                        "-E", "separator=/t", "-e", "tcp.srcport", "-e", "tcp.stream", "-e", "opcua.transport.type", "-e",
                                        "opcua.transport.chunk", "-e", "opcua.transport.size", "-e",
                                        "opcua.security.rqid", "-e", "opcua.security.tokenid", "-e", "opcua.TokenId"});
  if (!fields.status.exited || fields.status.code != 0) {
    problem_ = "tshark -r failed: " + fields.err;
    return false;
  }
  // Only the last TCP connection: the session's (discovery came before it).
  std::string last_stream;
  for (const auto& line : split(fields.out, '\n')) {
    auto cells = split(line, '\t');
    if (cells.size() > 1 && !cells[1].empty()) last_stream = cells[1];
  }
  for (const auto& line : split(fields.out, '\n')) {
    auto cells = split(line, '\t');
    if (cells.size() < 5 || cells[1] != last_stream || cells[2].empty()) continue;
    cells.erase(cells.begin() + 1);
    const bool from_server = cells[0] == port;
    auto types = split(cells[1], ',');
    auto chunks = split(cells[2], ',');
    auto sizes = split(cells[3], ',');
    auto ids = cells.size() > 4 ? split(cells[4], ',') : std::vector<std::string>{};
    auto tokens = cells.size() > 5 ? split(cells[5], ',') : std::vector<std::string>{};
    auto issued = cells.size() > 6 ? split(cells[6], ',') : std::vector<std::string>{};
    std::size_t next_id = 0, next_token = 0, next_issued = 0;
    auto number = [](const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0)); };
    for (std::size_t i = 0; i < types.size(); ++i) {
      CapturedMessage m;
      m.from_server = from_server;
      m.message_type = types[i];
      m.chunk_type = i < chunks.size() && !chunks[i].empty() ? chunks[i][0] : 0;
      m.size = i < sizes.size() ? static_cast<std::uint32_t>(std::stoul(sizes[i])) : 0;
      const bool secure = m.message_type == "MSG" || m.message_type == "OPN" || m.message_type == "CLO";
      if (secure && next_id < ids.size() && !ids[next_id].empty()) m.request_id = number(ids[next_id++]);
      if ((m.message_type == "MSG" || m.message_type == "CLO") && next_token < tokens.size() &&
          !tokens[next_token].empty())
        m.token_id = number(tokens[next_token++]);
      if (m.message_type == "OPN" && from_server && m.chunk_type == 'F' && next_issued < issued.size() &&
          !issued[next_issued].empty())
        m.issued_token_id = number(issued[next_issued++]);
      messages_.push_back(m);
    }
  }
  // Each side's bytes placed by their relative sequence number, so that a segment the kernel
  // sent twice (a retransmission on a loaded machine) counts once.
  auto payload = korv_test::run_capture({"tshark", "-r", file, "-T", "fields", "-E", "separator=/t", "-e",
                                         "tcp.srcport", "-e", "tcp.stream", "-e", "tcp.seq", "-e", "tcp.payload"});
  for (const auto& line : split(payload.out, '\n')) {
    auto cells = split(line, '\t');
    if (cells.size() < 4 || cells[1] != last_stream || cells[2].empty() || cells[3].empty()) continue;
    const auto seq = std::stoull(cells[2]);
    if (seq == 0) continue;
    auto bytes = from_hex(cells[3]);
    auto& to = cells[0] == port ? server_bytes_ : client_bytes_;
    const std::size_t at = static_cast<std::size_t>(seq - 1);
    if (to.size() < at + bytes.size()) to.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

std::string describe(const TappedChunk& t) {
  return std::string(t.direction == ua::TapDirection::Sent ? ">" : "<") + t.message_type + t.chunk_type + " " +
         (t.request_id ? std::to_string(*t.request_id) : "-") + " " + std::to_string(t.bytes.size());
}

std::string describe(const CapturedMessage& m) {
  return std::string(m.from_server ? "<" : ">") + m.message_type + m.chunk_type + " " +
         (m.request_id ? std::to_string(*m.request_id) : "-") + " " + std::to_string(m.size);
}

std::string compare_with_capture(const std::vector<TappedChunk>& tapped, LiveCapture& capture) {
  if (!capture.running()) return "tshark did not start capturing";
  if (!capture.finish()) return capture.problem();
  // Each direction on its own: which of two messages crossing on the wire comes first is the
  // capture's accident, not the tap's order.
  std::vector<std::string> from_tap[2], from_wire[2];
  std::vector<std::uint8_t> sent, received;
  for (const auto& t : tapped) {
    from_tap[t.direction == ua::TapDirection::Sent ? 0 : 1].push_back(describe(t));
    auto& to = t.direction == ua::TapDirection::Sent ? sent : received;
    to.insert(to.end(), t.bytes.begin(), t.bytes.end());
  }
  for (const auto& m : capture.messages()) from_wire[m.from_server ? 1 : 0].push_back(describe(m));
  std::string out;
  for (int side = 0; side < 2; ++side) {
    const auto& a = from_tap[side];
    const auto& b = from_wire[side];
    if (a == b) continue;
    out += std::string(side == 0 ? "sent" : "received") + ": the tap lists " + std::to_string(a.size()) +
           " messages, the wire " + std::to_string(b.size()) + "\n";
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string x = i < a.size() ? a[i] : "(none)";
      const std::string y = i < b.size() ? b[i] : "(none)";
      if (x != y) {
        out += "first difference at message " + std::to_string(i) + ": tap " + x + ", wire " + y + "\n";
        break;
      }
    }
  }
  if (sent != capture.client_bytes())
    out += "the sent chunks (" + std::to_string(sent.size()) + " bytes) differ from the client's wire bytes (" +
           std::to_string(capture.client_bytes().size()) + ")\n";
  if (received != capture.server_bytes())
    out += "the received chunks (" + std::to_string(received.size()) + " bytes) differ from the server's wire bytes (" +
           std::to_string(capture.server_bytes().size()) + ")\n";
  if (!out.empty()) out += "tshark: " + capture.log();
  return out;
}

}  // namespace ua_test
