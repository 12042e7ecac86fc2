#pragma once
// The desktop keychain: the Secret Service (gnome-keyring, KWallet) through libsecret. Each
// secret is one item of the default collection with the attributes service =
// "com.hollowmere.korvel" and username = the key, labelled "Korvel " + the key.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "korv/config_dir.hpp"
#include "korv/secrets.hpp"

namespace platform {

inline constexpr std::string_view keychain_service = "com.hollowmere.korvel";

// Whether a session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS (not
// an "autolaunch:" address) or a socket at $XDG_RUNTIME_DIR/bus. Error: "no D-Bus session bus".
std::expected<void, std::string> check_session_bus(const korv::EnvLookup& env);

// Sets up the keychain, once per process (later calls return the first answer): routes
// GLib's messages into the logger, checks for a session bus, then opens a session with the
// secret service, bounded to a few seconds. It never unlocks a collection, so it never
// shows a prompt. An error text when no usable service answers.
std::expected<void, std::string> setup_keychain();

// The keychain backend. Calls run on their callers' threads; a write to a locked collection
// asks the desktop to unlock it through its own prompt.
class Keychain final : public korv::SecretBackend {
 public:
  std::string describe() const override { return "Keychain"; }
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override;
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> delete_(std::string_view key) override;
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Keychain; }
};

}  // namespace platform
