/*
 * Checks a client configuration and describes each problem found in words, instead of stopping at
 * the first. ClientConfig::validate tests the plain values and then appends what own_pair_problems
 * finds in the certificate and key files. An empty list means no objection; Session::create
 * refuses a configuration with a non-empty one.
 */
#include "ua/client_config.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "ua/pki/private_key.hpp"

namespace ua {

std::vector<std::string> own_pair_problems(const ClientConfig& config) {
  std::vector<std::string> out;
  // Stays empty without a path or after a failed load, so a broken certificate is not also
  // reported as a mismatch with the key.
  std::optional<Certificate> certificate;
  if (!config.certificate_path.empty()) {
    const std::string shown = "the own certificate `" + config.certificate_path.string() + "`";
    // Opened only to tell an unreadable file from one with the wrong content; the loader is given
    // the path, not this stream.
    std::ifstream in(config.certificate_path, std::ios::binary);
    if (!in) {
      out.push_back(shown + " cannot be read: " + std::strerror(errno));
    } else if (auto c = load_certificate_file(config.certificate_path)) {
      certificate = std::move(*c);
    } else {
      out.push_back(shown + " is not an X.509 certificate");
    }
  }
  if (!config.private_key_path.empty()) {
    const std::string shown = "the own private key `" + config.private_key_path.string() + "`";
    std::ifstream in(config.private_key_path, std::ios::binary);
    if (!in) {
      out.push_back(shown + " cannot be read: " + std::strerror(errno));
    } else if (auto k = load_private_key_file(config.private_key_path)) {
      if (certificate && !k->belongs_to(*certificate))
        out.push_back("the own certificate and private key do not belong together");
    } else {
      out.push_back(shown + " is not an RSA key");
    }
  }
  return out;
}

std::vector<std::string> ClientConfig::validate() const {
  std::vector<std::string> out;
  if (application_uri.empty()) out.push_back("the application URI is empty");
  if (receive_buffer_size < 8192)
    out.push_back("the receive buffer of " + std::to_string(receive_buffer_size) + " bytes is below 8192");
  if (send_buffer_size < 8192)
    out.push_back("the send buffer of " + std::to_string(send_buffer_size) + " bytes is below 8192");
  // Zero passes this check, while 4096 is reported.
  if (max_message_size != 0 && max_message_size < 8192)
    out.push_back("the maximum message size of " + std::to_string(max_message_size) + " bytes is below 8192");
  if (request_timeout_ms == 0) out.push_back("the request timeout is 0 ms");
  if (channel_lifetime_ms == 0) out.push_back("the secure channel lifetime is 0 ms");
  if (reconnect_initial_ms == 0) out.push_back("the first reconnect pause is 0 ms");
  // Equal values pass: with both at 1000 ms the doubled pause is capped and stays at 1000 ms.
  if (reconnect_max_ms < reconnect_initial_ms)
    out.push_back("the longest reconnect pause of " + std::to_string(reconnect_max_ms) +
                  " ms is below the first of " + std::to_string(reconnect_initial_ms) + " ms");
  for (auto& p : own_pair_problems(*this)) out.push_back(std::move(p));
  return out;
}

}  // namespace ua
