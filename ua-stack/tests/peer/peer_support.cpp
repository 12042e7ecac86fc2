#include "peer/peer_support.hpp"

#include <signal.h>
#include <unistd.h>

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
}  // namespace

OwnServer::OwnServer(std::vector<std::string> extra_args) {
  const std::string script = std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs";
  // Ports of 48401-48420 from the top, away from the fixture's server which takes the lowest.
  for (int port = 48420; port >= 48401 && port_ == 0; --port) {
    if (port_in_use(port)) continue;
    std::vector<std::string> argv = {"node", script, "--port", std::to_string(port), "--pki",
                                     (dir_.path() / "pki").string()};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    korv_test::SpawnOptions options;
    options.stdout_file = dir_.path() / "out.txt";
    options.stderr_file = dir_.path() / "err.txt";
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
    if (ok && process_.running()) port_ = static_cast<std::uint16_t>(port);
    else process_.stop();
  }
}

OwnServer::~OwnServer() {
  ::kill(process_.pid(), SIGCONT);
  process_.stop(std::chrono::milliseconds(2000));
}

void OwnServer::signal(int sig) const { ::kill(process_.pid(), sig); }

std::string OwnServer::log() const { return korv_test::read_file(dir_.path() / "err.txt"); }

bool running_as_root() { return ::geteuid() == 0; }

LiveCapture::LiveCapture(std::uint16_t port) : port_(port) {
  const auto file = dir_.path() / "capture.pcapng";
  korv_test::SpawnOptions options;
  options.stdout_file = dir_.path() / "tshark.out";
  options.stderr_file = dir_.path() / "tshark.err";
  tshark_ = korv_test::Process({"tshark", "-i", "lo", "-B", "64", "-f", "tcp port " + std::to_string(port), "-w", file.string()},
                               options);
  // tshark reports "Capturing on 'Loopback: lo'" once it captures.
  started_ = korv_test::wait_until(
      [&] { return korv_test::read_file(dir_.path() / "tshark.err").find("Capturing on") != std::string::npos; },
      std::chrono::seconds(20));
  if (started_) std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

LiveCapture::~LiveCapture() { tshark_.stop(); }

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
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  tshark_.stop();
  const auto file = (dir_.path() / "capture.pcapng").string();
  const std::string port = std::to_string(port_);
  auto fields = korv_test::run_capture({"tshark", "-r", file, "-d", "tcp.port==" + port + ",opcua", "-T", "fields",
                                        "-E", "separator=/t", "-e", "tcp.srcport", "-e", "tcp.stream", "-e", "opcua.transport.type", "-e",
                                        "opcua.transport.chunk", "-e", "opcua.transport.size", "-e",
                                        "opcua.security.rqid"});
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
    std::size_t next_id = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
      CapturedMessage m;
      m.from_server = from_server;
      m.message_type = types[i];
      m.chunk_type = i < chunks.size() && !chunks[i].empty() ? chunks[i][0] : 0;
      m.size = i < sizes.size() ? static_cast<std::uint32_t>(std::stoul(sizes[i])) : 0;
      const bool secure = m.message_type == "MSG" || m.message_type == "OPN" || m.message_type == "CLO";
      if (secure && next_id < ids.size() && !ids[next_id].empty()) m.request_id = static_cast<std::uint32_t>(std::stoul(ids[next_id++]));
      messages_.push_back(m);
    }
  }
  auto payload = korv_test::run_capture({"tshark", "-r", file, "-T", "fields", "-E", "separator=/t", "-e",
                                         "tcp.srcport", "-e", "tcp.stream", "-e", "tcp.payload"});
  for (const auto& line : split(payload.out, '\n')) {
    auto cells = split(line, '\t');
    if (cells.size() < 3 || cells[1] != last_stream || cells[2].empty()) continue;
    cells.erase(cells.begin() + 1);
    auto bytes = from_hex(cells[1]);
    auto& to = cells[0] == port ? server_bytes_ : client_bytes_;
    to.insert(to.end(), bytes.begin(), bytes.end());
  }
  return true;
}

}  // namespace ua_test
