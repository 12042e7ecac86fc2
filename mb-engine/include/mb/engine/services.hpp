#pragma once
// What the front end hands the engine: the repaint notifier and the SSH settings with the
// secret source.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mb::engine {

// Asks the UI for a new frame. Callable from any thread; never blocks, never fails.
using RepaintNotifier = std::function<void()>;

enum class SshSecretKind : std::uint8_t { Password = 0, KeyPassphrase = 1 };

// The one operation the engine needs of the application's secret store. May block; the
// engine calls it on a worker thread only.
class ModbusSecretSource {
 public:
  virtual ~ModbusSecretSource() = default;
  // The secret text, nullopt when nothing is saved, or the store's error text.
  virtual std::expected<std::optional<std::string>, std::string> ssh_secret(const std::string& connection_id,
                                                                            SshSecretKind which) = 0;
};

struct EngineSshSettings {
  std::string known_hosts_path;  // ssh_known_hosts.json; empty: tunnels are not set up
  std::shared_ptr<ModbusSecretSource> secrets;
};

}  // namespace mb::engine
