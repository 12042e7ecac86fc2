#include "ua/client_config.hpp"

namespace ua {

std::vector<std::string> ClientConfig::validate() const {
  std::vector<std::string> out;
  if (application_uri.empty()) out.push_back("the application URI is empty");
  if (receive_buffer_size < 8192)
    out.push_back("the receive buffer of " + std::to_string(receive_buffer_size) + " bytes is below 8192");
  if (send_buffer_size < 8192)
    out.push_back("the send buffer of " + std::to_string(send_buffer_size) + " bytes is below 8192");
  if (max_message_size != 0 && max_message_size < 8192)
    out.push_back("the maximum message size of " + std::to_string(max_message_size) + " bytes is below 8192");
  if (request_timeout_ms == 0) out.push_back("the request timeout is 0 ms");
  if (channel_lifetime_ms == 0) out.push_back("the secure channel lifetime is 0 ms");
  return out;
}

}  // namespace ua
