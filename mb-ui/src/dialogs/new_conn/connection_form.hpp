#pragma once
// The connection dialog's state as its openers make it: the editable form of a new or saved
// connection, with its SSH part, and the line presets the form offers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/profile.hpp"
#include "dialogs/new_conn/records.hpp"
#include "korv/file_dialog_job.hpp"
#include "module/one_shot.hpp"

namespace mb::ui {

using TransportKind = engine::TransportProfile::Kind;
// Modbus TCP or RTU over TCP: a host and a port, which an SSH tunnel may carry.
constexpr bool is_network(TransportKind kind) { return kind == TransportKind::Tcp || kind == TransportKind::RtuOverTcp; }

struct SshForm {
  std::string host;
  std::string port = "22";
  std::string user;
  std::string key_path;
  std::string password;    // never loaded back
  std::string passphrase;  // never loaded back
  bool use_ssh = false;
  bool key_auth = false;
  bool password_may_be_stored = false;
  bool passphrase_may_be_stored = false;

  static SshForm from_profile(const std::optional<engine::SshProfile>& ssh);
  bool operator==(const SshForm&) const = default;
};

struct ConnectionForm {
  std::string name;
  std::string site = "Bench";
  std::string path;
  std::string host;
  std::string port;
  std::string unit = "10";
  std::string device_name;  // the first device of a new connection
  std::string map_file;     // its register map, or the simulator's
  std::string extra1;
  std::string extra2;
  std::string max_per_read = "64";
  std::string sim_tcp_bind = "127.0.0.1:5020";  // where a simulator serves Modbus TCP
  std::vector<std::string> device_maps;  // a saved connection's devices' map files, in device order
  SshForm ssh;
  std::optional<engine::ConnectionProfile> edited;
  std::uint32_t inter_frame_given = 0;
  std::uint32_t inter_frame_us = 0;
  std::string line_preset = "8E1";
  std::uint32_t colour = 0x3574F0FF;  // RGBA
  std::uint32_t baud = 19200;
  std::uint32_t timeout_ms = 300;
  std::uint32_t interval_ms = 1000;
  bool echo = false;
  bool live_plant = false;
  bool read_only = false;
  bool readback = true;
  bool allow_broadcast = false;
  AddressNotation notation = AddressNotation::Protocol;
  engine::TransportProfile::Kind transport = engine::TransportProfile::Kind::Rtu;
  std::uint8_t retries = 1;

  // The form of a new connection.
  static ConnectionForm fresh() { return ConnectionForm{}; }
};

struct ConnectionDialogState {
  std::unique_ptr<ConnectionForm> form = std::make_unique<ConnectionForm>();
  std::optional<OneShot<PortScanResult>::Receiver> port_scan;
  std::optional<korv::FileDialogJob> key_file_job;
  std::vector<FieldMessage> field_messages;
  std::vector<ScannedPort> ports;
  std::optional<std::string> port_error;
  std::optional<std::string> form_error;
  TestState test;
  bool ports_requested = false;
  bool rescan_requested = false;
  bool focus_name = true;
  FormSection section = FormSection::General;
  bool new_connection = true;
  bool list_ports_on_open = false;  // opened to pick a serial port: the Serial port section first

  // The state for editing a saved connection; `site_name` is the profile's site as shown.
  static ConnectionDialogState from_profile(const engine::ConnectionProfile& profile);
};

// "8N1", "8E1", "8O1" or "8N2" for the line; "8E1" for a line none of them describes.
std::string line_preset_of(const engine::LineSettings& line);
// "#3574f0" style colour text as opaque RGBA; none for any other text (white space trimmed).
std::optional<std::uint32_t> colour_of_text(std::string_view text);

}  // namespace mb::ui
