#pragma once
// Connection profiles as the engine receives them from the connection store: plain records,
// no file form here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mb::engine {

enum class Parity : std::uint8_t { None = 0, Even = 1, Odd = 2 };

struct LineSettings {
  std::uint32_t baud = 19200;
  std::uint8_t data_bits = 8;  // 5, 6, 7 as given; anything else opens with 8
  Parity parity = Parity::None;
  std::uint8_t stop_bits = 1;  // 2 gives two stop bits, anything else one
  bool operator==(const LineSettings&) const = default;
};

struct SshAuth {
  enum class Kind : std::uint8_t { Password = 0, Key = 1 };
  Kind kind = Kind::Password;
  std::string path;  // Key: the private key file
  bool operator==(const SshAuth&) const = default;
};

struct SshProfile {
  std::string host;
  std::uint16_t port = 22;
  std::string user;
  SshAuth auth;
  bool operator==(const SshProfile&) const = default;
};

struct TransportProfile {
  enum class Kind : std::uint8_t { Rtu = 0, Tcp = 1, RtuOverTcp = 2, Simulator = 3 };
  Kind kind = Kind::Tcp;
  // Rtu
  std::string path;
  bool echo = false;
  // Rtu, RtuOverTcp, Simulator
  LineSettings line;
  // Tcp, RtuOverTcp
  std::string host;
  std::uint16_t port = 502;
  std::optional<SshProfile> ssh;
  // Simulator
  std::string map_file;
  std::uint8_t unit = 1;
  std::string tcp_bind;
  bool rtu = false;
  bool sim_line = true;  // the RTU side has line settings of its own; stored as null when not

  static TransportProfile rtu_port(std::string path, LineSettings line, bool echo = false);
  static TransportProfile tcp(std::string host, std::uint16_t port);
  static TransportProfile rtu_over_tcp(std::string host, std::uint16_t port, LineSettings line);
  static TransportProfile simulator(std::string map_file, std::uint8_t unit, std::string tcp_bind);

  // Whether this transport carries serial line settings (RTU and RTU over TCP).
  bool has_line() const { return kind == Kind::Rtu || kind == Kind::RtuOverTcp; }
  bool operator==(const TransportProfile&) const = default;
};

struct DeviceProfile {
  std::uint8_t unit = 1;
  std::string name;
  std::string map_file;
  std::optional<std::uint32_t> interval_ms;
  bool enabled = true;
  bool operator==(const DeviceProfile&) const = default;
};

struct ConnectionProfile {
  std::string id;
  std::string name;
  TransportProfile transport;
  std::uint32_t timeout_ms = 1000;
  std::uint32_t interval_ms = 1000;
  std::optional<std::uint32_t> inter_frame_us;
  bool read_only = false;
  bool readback = true;
  bool allow_broadcast = false;
  std::uint16_t max_per_read = 125;
  std::uint8_t retries = 0;
  std::vector<DeviceProfile> devices;
  // Carried along unread.
  std::string site;
  std::string color;
  bool live_plant = false;
  std::string notation;
  bool operator==(const ConnectionProfile&) const = default;
};

}  // namespace mb::engine
