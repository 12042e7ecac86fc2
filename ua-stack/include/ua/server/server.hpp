#pragma once
// A built OPC UA server: it serves on a listener the caller bound, on the caller's executor,
// until it is stopped; and its handle, which any task may read.
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ua/server/event_record.hpp"
#include "ua/server/namespace_table.hpp"
#include "ua/server/node_manager.hpp"

namespace ua::server {

// Asks a serve to end, from any thread.
class StopSource {
 public:
  void request_stop();
  bool stop_requested() const { return stopped_.load(); }
  // `f` runs once at the stop, at once when it was requested already.
  void on_stop(std::function<void()> f);

 private:
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
  std::vector<std::function<void()>> callbacks_;
};

class ServerCore;

class ServerHandle {
 public:
  explicit ServerHandle(std::shared_ptr<ServerCore> core) : core_(std::move(core)) {}
  // The port the endpoint URLs carry: 0 until the server serves, then the listener's, unless
  // replaced.
  std::uint16_t port() const;
  void set_port(std::uint16_t port);
  const std::vector<std::shared_ptr<NodeManager>>& node_managers() const;
  template <class T>
  std::shared_ptr<T> find_node_manager() const {
    for (const auto& m : node_managers())
      if (m->concrete_type() == typeid(T)) return std::static_pointer_cast<T>(m);
    return nullptr;
  }
  std::shared_ptr<NamespaceTable> namespaces() const;
  std::size_t session_count() const;
  // Why the listener cannot take connections now ("accepting a connection failed: Too many
  // open files"); it keeps trying, and the text goes once it takes one again.
  std::optional<std::string> accept_problem() const;
  // Hands new values to the monitored items, from any thread.
  std::shared_ptr<SubscriptionNotifier> notifier() const;
  // Raises events to the event items, from any thread.
  std::shared_ptr<EventNotification> events() const;
  // The endpoint URLs as GetEndpoints gives them.
  std::vector<std::string> endpoint_urls() const;
  // The running server's internals, for the stack's own services and tests.
  const std::shared_ptr<ServerCore>& core() const { return core_; }

 private:
  std::shared_ptr<ServerCore> core_;
};

// Opens `listener` on `where` for a server to serve: the address reused, an IPv6 address for
// IPv6 alone, the system's backlog. On an error the listener is left closed.
std::error_code listen_on(asio::ip::tcp::acceptor& listener, const asio::ip::tcp::endpoint& where);

class Server {
 public:
  explicit Server(std::shared_ptr<ServerCore> core) : core_(std::move(core)) {}
  ~Server();
  // Accepts connections until `stop` is requested or the listener fails; every channel is closed
  // at the end. The error text names why the serve ended early ("the listener is closed").
  asio::awaitable<std::expected<void, std::string>> serve(asio::ip::tcp::acceptor& acceptor,
                                                          std::shared_ptr<StopSource> stop);

 private:
  std::shared_ptr<ServerCore> core_;
};

}  // namespace ua::server
