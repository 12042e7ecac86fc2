#pragma once
// The client stack's configuration: its application names, own certificate and PKI folder,
// timeouts, buffer limits and reconnect pauses, with the check that says what is wrong with it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ua {

// What the client stack needs to know about itself and its limits.
struct ClientConfig {
  std::string application_name = "Korvel";
  std::string application_uri = "urn:korvel:client";
  std::string product_uri = "urn:korvel:workbench";
  std::string session_name = "Korvel";
  std::filesystem::path certificate_path;  // own certificate (secured channels)
  std::filesystem::path private_key_path;  // own private key (secured channels)
  // The caller's PKI folder: a secured channel trusts exactly the DER files in its trusted/
  // when the session is made, and files a refused server certificate in its rejected/.
  std::filesystem::path pki_folder;

  std::uint32_t request_timeout_ms = 10'000;
  std::uint32_t session_timeout_ms = 60'000;
  std::uint32_t channel_lifetime_ms = 3'600'000;
  std::uint32_t receive_buffer_size = 65'535;
  std::uint32_t send_buffer_size = 65'535;
  std::uint32_t max_message_size = 16 * 1024 * 1024;  // 0: no limit
  std::uint32_t max_chunk_count = 256;                // 0: no limit
  std::vector<std::string> locale_ids;

  // After a lost connection: try again after the first pause, doubling it up to the longest.
  bool reconnect = true;
  std::uint32_t reconnect_initial_ms = 1'000;
  std::uint32_t reconnect_max_ms = 30'000;

  // Every problem with the configuration, one sentence each; empty when it can be used. The
  // own certificate and key files are read when they are named.
  std::vector<std::string> validate() const;
};

// The problems of the own certificate and key files named in a configuration.
std::vector<std::string> own_pair_problems(const ClientConfig& config);

// The chunk count that goes with a maximum message size: the size / 65,536, rounded up.
constexpr std::uint32_t chunk_count_for(std::uint32_t max_message_size) {
  return static_cast<std::uint32_t>((std::uint64_t{max_message_size} + 65'535) / 65'536);
}

}  // namespace ua
