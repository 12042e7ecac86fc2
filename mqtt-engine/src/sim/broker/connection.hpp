#pragma once
// One accepted broker connection: the TLS accept when configured, then the client session
// with its reader, writer, keep-alive and CONNECT deadline.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <memory>

#include "sim/broker/state.hpp"
#include "sim/broker/stream.hpp"

namespace mqtt::engine::sim {

// Accepts on `listener` until it closes or the task is cancelled; each connection gets its own
// task (a TLS accept first when `tls` is given). New connections are closed during a restart.
asio::awaitable<void> broker_accept_loop(std::shared_ptr<asio::ip::tcp::acceptor> listener, std::weak_ptr<BrokerState> broker,
                                         std::shared_ptr<asio::ssl::context> tls);

// Runs to the end of the connection.
asio::awaitable<void> broker_connection_task(asio::ip::tcp::socket socket, std::shared_ptr<BrokerState> broker,
                                             std::shared_ptr<asio::ssl::context> tls);

// The MQTT session over an opened stream. Over plain sockets it returns at once and the
// connection goes on in completion handlers.
asio::awaitable<void> broker_client_session(std::unique_ptr<BrokerStream> stream, std::shared_ptr<BrokerState> broker);

}  // namespace mqtt::engine::sim
