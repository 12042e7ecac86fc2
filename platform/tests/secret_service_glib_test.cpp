// The keychain setup without a session bus: it fails before libsecret is asked, answers the
// same way every time, and from then on GLib's messages reach our logger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <glib.h>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"
#include "platform/keychain.hpp"

namespace {

TEST(SecretServiceSetup, NoBusFailsAtOnceAndRoutesGlibMessages) {
  korv_test::TempDir dir("korvel-secret-glib");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  ASSERT_TRUE(korv::install_logger(*korv::LogFilter::parse("info"), dir / "korvel.log"));

  auto first = platform::setup_keychain();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "no D-Bus session bus");
  // The answer is kept for the process, even once a bus would be there.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  EXPECT_EQ(platform::setup_keychain().error(), "no D-Bus session bus");

  g_log("libsecret", G_LOG_LEVEL_WARNING, "warned %d times", 2);
  g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "a message");
  g_log("GLib", G_LOG_LEVEL_DEBUG, "filtered out at info");
  const std::string log = korv_test::read_file(dir / "korvel.log");
  EXPECT_NE(log.find(" WARN glib::libsecret: warned 2 times\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" INFO glib::GLib-GIO: a message\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("filtered out"), std::string::npos) << log;
}

}  // namespace
