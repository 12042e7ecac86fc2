// Finding the session bus before libsecret is asked, so GLib never starts one itself.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "korv_test/temp_dir.hpp"
#include "platform/keychain.hpp"

namespace {

// The lookup owns its copy of the map, so it can outlive the argument. A missing name gives
// nullopt, which differs from a name set to an empty string.
korv::EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SessionBus, NeedsAnAddressOrTheRuntimeSocket) {
  korv_test::TempDir dir("korvel-bus");
  // A real socket at <runtime>/bus, and a plain file in another runtime folder.
  const std::string socket_dir = (dir / "with-socket").string();
  std::filesystem::create_directories(socket_dir);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Zeroed, so the copied path ends in a null byte; the strict size check below keeps room for it.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = socket_dir + "/bus";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // bind creates the socket file. Nothing listens on it, so the check has to find it without a
  // successful connection.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string file_dir = (dir / "with-file").string();
  std::filesystem::create_directories(file_dir);
  korv_test::write_file(file_dir + "/bus", "not a socket");

  struct Case {
    std::map<std::string, std::string> env;
    bool found;
  };
  // An empty address or "autolaunch:" counts as no address, and then the runtime folder decides:
  // with a real socket there the last case still succeeds. A plain file named bus, a folder that
  // was not created and an empty setting are refused.
  const Case cases[] = {
      {{}, false},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, true},
      {{{"DBUS_SESSION_BUS_ADDRESS", ""}}, false},
      {{{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}}, false},
      {{{"XDG_RUNTIME_DIR", socket_dir}}, true},
      {{{"XDG_RUNTIME_DIR", file_dir}}, false},
      {{{"XDG_RUNTIME_DIR", (dir / "empty").string()}}, false},
      {{{"XDG_RUNTIME_DIR", ""}}, false},
      {{{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}, {"XDG_RUNTIME_DIR", socket_dir}}, true},
  };
  for (const auto& c : cases) {
    auto answer = platform::check_session_bus(env_of(c.env));
    EXPECT_EQ(answer.has_value(), c.found) << (c.env.empty() ? "(empty)" : c.env.begin()->second);
    if (!answer) {
      EXPECT_EQ(answer.error(), "no D-Bus session bus");
    }
  }
  ::close(fd);
}

}  // namespace
