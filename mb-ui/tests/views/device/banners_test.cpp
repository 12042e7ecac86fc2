// The device page's banners: the choice of the connection banner, its texts and ages and the
// back-off's rounding.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "views/device/banners.hpp"

namespace mb::ui {
namespace {

using engine::ConnectionStatus;

struct Fixture {
  engine::ConnectionState connection;
  engine::DeviceEntry device;
  Fixture() {
    connection.profile.id = "plc";
    connection.profile.name = "Bench PLC";
    connection.profile.timeout_ms = 500;
    connection.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 5020);
    connection.status = ConnectionStatus::connected();
    device.unit = 7;
    device.status.kind = engine::DeviceStatus::Kind::Ok;
  }
  std::optional<DeviceBanner> banner(std::uint64_t now_us = 100'000'000) {
    return connection_banner(connection, device, now_us, 3600);
  }
};

TEST(Banners, ChoiceAndTexts) {
  Fixture f;
  EXPECT_FALSE(f.banner());
  f.connection.status = ConnectionStatus::disconnected();
  auto b = f.banner();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "Not connected.");
  EXPECT_EQ(b->detail, "Bench PLC is not connected: nothing is polled, and the values below are the last read, if any.");
  EXPECT_EQ(b->actions, BannerActions::Connect);

  f.connection.status = ConnectionStatus::failed("Connection refused (os error 111)", std::nullopt, 40'000'000,
                                               mb::engine::FailureKind::Refused);
  f.connection.last_try_us = 90'000'000;
  b = f.banner();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "Connection refused 127.0.0.1:5020.");
  EXPECT_EQ(b->detail, "Last try 10 s ago; nothing is polled until it connects.");
  EXPECT_EQ(b->colour, vantry::Role::danger);
  EXPECT_EQ(b->actions, BannerActions::ConnectFailed);

  // A simulator that is not connected tells only of its unit.
  Fixture s;
  s.connection.profile.transport.kind = engine::TransportProfile::Kind::Simulator;
  s.connection.status = ConnectionStatus::disconnected();
  EXPECT_FALSE(s.banner());
  s.device.status.kind = engine::DeviceStatus::Kind::NoReply;
  s.device.status.no_replies = 3;
  s.device.status.backoff_until_us = 103'000'000;
  b = s.banner();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "Unit 7 is not answering.");
  EXPECT_EQ(b->detail,
            "3 timeouts of 500 ms in a row; polling backs off and tries again in 3 s. Values below are the last good "
            "read, none yet.");
  EXPECT_EQ(b->actions, BannerActions::NotAnswering);
}

// While the connection dials there is no connection banner, unless the dial follows a failure
// the page showed: that failure stays until the dial ends. The unit's own banner still shows.
TEST(Banners, ADialShowsNoBannerOrTheFailureItFollows) {
  const auto refused = ConnectionStatus::failed("Connection refused (os error 111)", std::nullopt, 40'000'000,
                                               mb::engine::FailureKind::Refused);
  struct Case {
    const char* what;
    std::vector<ConnectionStatus> seen;  // the statuses of the frames before, then this frame's
    bool not_answering = false;
    const char* title;  // nullptr: no banner
  };
  const Case cases[] = {
      {"a first dial", {ConnectionStatus::disconnected(), ConnectionStatus::connecting()}, false, nullptr},
      {"a dial on a page that opened during it", {ConnectionStatus::connecting()}, false, nullptr},
      {"a retry's dial", {refused, ConnectionStatus::connecting()}, false, "Connection refused 127.0.0.1:5020."},
      {"a retry's long dial", {refused, ConnectionStatus::connecting(), ConnectionStatus::connecting()}, false,
       "Connection refused 127.0.0.1:5020."},
      {"connected after the retry", {refused, ConnectionStatus::connecting(), ConnectionStatus::connected()}, false, nullptr},
      {"a dial after connected", {refused, ConnectionStatus::connected(), ConnectionStatus::connecting()}, false, nullptr},
      {"stopped after the failure", {refused, ConnectionStatus::disconnected()}, false, "Not connected."},
      {"a dial while the unit does not answer", {ConnectionStatus::connecting()}, true, "Unit 7 is not answering."},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.connection.last_try_us = 95'000'000;
    if (c.not_answering) f.device.status.kind = engine::DeviceStatus::Kind::NoReply;
    std::optional<ConnectionStatus> held;
    std::optional<DeviceBanner> b;
    for (const auto& status : c.seen) {
      f.connection.status = status;
      hold_failure(held, status);
      b = connection_banner(f.connection, f.device, 100'000'000, 3600, held ? &*held : nullptr);
    }
    if (c.title == nullptr) {
      EXPECT_FALSE(b) << c.what << ": " << b->title;
      continue;
    }
    ASSERT_TRUE(b) << c.what;
    EXPECT_EQ(b->title, c.title) << c.what;
    if (b->actions == BannerActions::ConnectFailed) {
      EXPECT_EQ(b->detail, "Last try 5 s ago; nothing is polled until it connects.") << c.what << ": the dial is the last try";
    }
  }
}

TEST(Banners, AgesAndBackoff) {
  struct Age {
    std::uint64_t secs;
    const char* text;
  };
  for (const Age a : {Age{59, "59 s ago"}, Age{60, "1 min ago"}, Age{3599, "59 min ago"}, Age{3600, "1 h ago"}}) {
    Fixture f;
    f.connection.status =
        ConnectionStatus::failed("Connection refused", std::nullopt, 1, mb::engine::FailureKind::Refused);
    f.connection.last_try_us = 1'000'000;
    const auto b = f.banner(1'000'000 + a.secs * 1'000'000);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->detail, fmt::format("Last try {}; nothing is polled until it connects.", a.text));
  }
  EXPECT_EQ(backoff_seconds(3'000'000, 0), 3U);
  EXPECT_EQ(backoff_seconds(3'000'001, 0), 4U);
  EXPECT_EQ(backoff_seconds(5, 10), 0U);

  Fixture f;
  f.device.status.kind = engine::DeviceStatus::Kind::NoReply;
  engine::Reading r;
  r.count = 1;
  r.time_us = 100'000'000 - 61'000'000;
  f.device.readings.emplace_back(r);
  EXPECT_TRUE(f.banner()->detail.ends_with("the last good read, 00:58:59."));
}

// A unit whose replies come but cannot be taken is told apart from a silent one: the banner
// names what came and how often. A silent unit keeps the timeouts' words, and one unread only
// because the link went down is given no "0 timeouts".
TEST(Banners, AUnitsFailedReadsAreNamedByWhatCame) {
  using engine::BadReply;
  struct Case {
    std::uint32_t failed;
    std::vector<std::pair<BadReply, std::uint32_t>> bad;
    const char* title;
    const char* what;  // the detail up to "; polling backs off", or the whole detail
  };
  const std::string silent = "Unit 7 is not answering.", answers = "Unit 7 answers, but its replies cannot be used.";
  const Case cases[] = {
      {4, {}, silent.c_str(), "4 timeouts of 500 ms in a row"},
      {4, {{BadReply::Crc, 4}}, answers.c_str(), "4 replies with a bad CRC in a row"},
      {1, {{BadReply::Malformed, 1}}, answers.c_str(), "1 malformed reply in a row"},
      {3, {{BadReply::OtherUnit, 2}}, answers.c_str(), "2 replies from another unit and 1 timeout of 500 ms in a row"},
      {5,
       {{BadReply::Crc, 1}, {BadReply::Malformed, 2}, {BadReply::OtherTransaction, 1}},
       answers.c_str(),
       "1 reply with a bad CRC, 2 malformed replies, 1 reply under another transaction id and 1 timeout of 500 ms in "
       "a row"},
      {0, {}, silent.c_str(), "No read since the connection was lost. Values below are the last good read, none yet."},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.device.status.kind = engine::DeviceStatus::Kind::NoReply;
    f.device.status.no_replies = c.failed;
    f.device.status.backoff_until_us = 103'000'000;
    for (auto [kind, n] : c.bad) f.device.status.bad_replies[static_cast<std::size_t>(kind)] = n;
    const auto b = f.banner();
    ASSERT_TRUE(b) << c.what;
    EXPECT_EQ(b->title, c.title) << c.what;
    const std::string detail =
        c.failed == 0 ? std::string(c.what)
                      : std::string(c.what) +
                            "; polling backs off and tries again in 3 s. Values below are the last good read, none yet.";
    EXPECT_EQ(b->detail, detail);
    EXPECT_EQ(b->actions, BannerActions::NotAnswering) << c.what;
    EXPECT_EQ(b->colour, vantry::Role::danger) << c.what;
  }
}

// A changed host key of the SSH bastion: the banner names the bastion (not the device's
// address behind it), the change and, in the engine's message, both fingerprints.
TEST(Banners, AChangedHostKeyNamesTheBastionAndBothFingerprints) {
  Fixture f;
  f.connection.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 26001);
  f.connection.profile.transport.ssh = engine::SshProfile{"127.0.0.1", 2222, "plc", {}};
  f.connection.status = ConnectionStatus::failed(
      "SSH host key mismatch for 127.0.0.1:2222: expected SHA256:old, got SHA256:new",
      "The bastion was reconfigured, or someone is intercepting the connection.", 95'000'000,
      engine::FailureKind::HostKeyChanged);
  const auto b = f.banner();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "SSH host key of the bastion 127.0.0.1:2222 changed.");
  EXPECT_EQ(b->detail,
            "SSH host key mismatch for 127.0.0.1:2222: expected SHA256:old, got SHA256:new. Last try 5 s ago; nothing "
            "is polled until it connects. The bastion was reconfigured, or someone is intercepting the connection.");
  EXPECT_EQ(b->title.find("26001"), std::string::npos);
}

// Replies that come after the timeout send the engineer to the timeout: the banner says how
// late they came.
TEST(Banners, LateRepliesAreNamedWithTheirDelay) {
  Fixture f;
  f.device.status.kind = engine::DeviceStatus::Kind::NoReply;
  f.device.status.no_replies = 2;
  f.device.status.backoff_until_us = 103'000'000;
  f.device.status.late_reply_ms = 354;
  const auto b = f.banner();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "Unit 7 answers too late.");
  EXPECT_EQ(b->detail,
            "Its replies come after the 500 ms timeout: 354 ms; polling backs off and tries again in 3 s. Values below "
            "are the last good read, none yet.");
  EXPECT_EQ(b->actions, BannerActions::NotAnswering);
}

}  // namespace
}  // namespace mb::ui
