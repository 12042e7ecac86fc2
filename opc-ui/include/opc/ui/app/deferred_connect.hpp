#pragma once
// A connect that waits for its login secret: the "opc-secrets" worker reads the password or
// pass phrase into a shared slot, and the frame update posts the connect once it is there.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "opc/engine/ids.hpp"

namespace opc::ui {

struct SecretSlot {
  std::atomic<bool> done{false};
  std::optional<std::string> secret;  // none: the store has none
  std::optional<std::string> error;
};

struct DeferredConnect {
  ConnId conn;
  std::string profile_id;
  std::shared_ptr<SecretSlot> slot;
};

// "Could not connect" / "{name}: {error}".
std::string could_not_connect_text(std::string_view name, std::string_view error);

}  // namespace opc::ui
