#pragma once
// A simulated client of the bench broker: the CONNECT/CONNACK exchange over plain TCP, the
// writer, reader and keep-alive tasks of a live connection, and what the simulated clients
// do with it (publish, subscribe, receive), with the role each records at the broker.
#include <asio.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/packet.hpp"
#include "sim/broker/state.hpp"
#include "korv/channel.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine::sim {

inline constexpr std::size_t connack_frame_limit = 1u << 20;
inline constexpr std::size_t client_frame_limit = 16u << 20;

struct SimClient {
  SimClient() = default;
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;
  // Aborts the three tasks and closes the socket.
  ~SimClient();

  std::vector<SimTask> tasks;  // writer, reader, keep-alive
  korv::Channel<Bytes>::Sender outgoing;
  korv::Channel<Publish>::Receiver incoming;
  std::uint16_t last_packet_id = 0;
  MqttVersion version = MqttVersion::V5;
  std::shared_ptr<asio::ip::tcp::socket> socket;
};

// The length of the frame at the front of `buffer`: none while it is incomplete, or when its
// length field needs a fifth byte or the frame is longer than `limit` (`oversized` then set).
std::optional<std::size_t> frame_length(ByteView buffer, std::size_t limit, bool* oversized = nullptr);

// Fails with the texts a caller discards before its retry.
asio::awaitable<std::expected<std::unique_ptr<SimClient>, std::string>> sim_client_connect(Connect request,
                                                                                          asio::ip::tcp::endpoint broker);

// False when encoding failed or the writer has gone: the connection is lost.
bool sim_client_publish(SimClient& client, std::string topic, Bytes payload, std::uint8_t qos, Properties props);
void sim_client_subscribe(SimClient& client, std::string filter);
// The next PUBLISH from the broker; none once the reader has ended and the queue is drained.
asio::awaitable<std::optional<Publish>> sim_client_recv(SimClient& client);

void set_client_role(BrokerState& state, const std::string& client_id, std::string role);

// The address simulated clients connect to: the broker's plain listener.
asio::ip::tcp::endpoint plain_address(const BrokerState& state);

// "{Variant}({Type} { field: value, … })", the packet's record in declaration order.
std::string packet_debug_text(const MqttPacket& packet);

}  // namespace mqtt::engine::sim
