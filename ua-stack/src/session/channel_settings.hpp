#pragma once
// The secure channel's settings that a client configuration gives, for one endpoint URL.
#include <string>
#include <utility>

#include "channel/secure_channel.hpp"
#include "ua/client_config.hpp"

namespace ua {

inline ChannelSettings client_channel_settings(const ClientConfig& config, std::string endpoint_url) {
  ChannelSettings s;
  s.receive_buffer_size = config.receive_buffer_size;
  s.send_buffer_size = config.send_buffer_size;
  s.max_message_size = config.max_message_size;
  s.max_chunk_count = config.max_chunk_count;
  s.channel_lifetime_ms = config.channel_lifetime_ms;
  s.request_timeout_ms = config.request_timeout_ms;
  s.endpoint_url = std::move(endpoint_url);
  return s;
}

}  // namespace ua
