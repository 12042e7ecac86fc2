// The packets page's export in the headless shell against mosquitto: the file in the
// Downloads folder as capinfos and tshark read it, an empty list, a missing Downloads folder
// and a read-only one.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "korv/downloads.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "read_only_folder.hpp"
#include "views/packets/packets_model.hpp"
#include "views/packets/packets_state.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PacketsViewState;
using mqtt::ui::PageKind;
namespace fs = std::filesystem;

// A connected session with its packets page open, shared by both tests. Member order matters: app
// comes first because the temporary folder, the broker's folder and the Downloads path are all
// built from app.dir. The constructor checks with EXPECT, since gtest's ASSERT macros return and
// cannot be used in a constructor.
struct ExportPage {
  MqttApp app;
  ScopedEnv tmp{"TMPDIR", (app.dir / "tmp").string()};
  // max_topic_alias lets an MQTT 5 client use up to three aliases; together with
  // send_topic_aliases in the profile it makes a repeated topic go out as an alias.
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\nmax_topic_alias 3\n"};
  fs::path downloads = app.dir / "home" / "Downloads";
  ExportPage() {
    fs::create_directories(downloads);
    fs::create_directories(app.dir / "tmp");
    EXPECT_TRUE(broker.ready()) << broker.log();
    // The id holds a colon, a backslash and a slash on purpose. In the exported file's name each
    // becomes a dash, giving plant-a-b-c.
    auto profile = broker_profile("plant:a\\b/c", "Plant", broker.port(), "korvel-export");
    profile.send_topic_aliases = true;
    app.save({profile});
    app.start();
    // No connect is asked for: opening the packets page is enough, as the wait below relies on.
    app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::packets, "plant:a\\b/c")});
    EXPECT_TRUE(app.frames_until([&] { return app.status("plant:a\\b/c") == korv::ConnStatus::connected; }))
        << broker.log();
  }
  // Gives the page's live state by reference, so a test can set a filter without clicking; the
  // change is painted with the next frame.
  PacketsViewState& state() {
    return std::get<PacketsViewState>(app.mqtt->page_state("plant:a\\b/c", PageKind::packets));
  }
  void publish(const std::string& topic) {
    mqtt::engine::Outgoing o;
    o.topic = topic;
    o.payload = {'1'};
    app.mqtt->send(mqtt::engine::cmd::Publish{"plant:a\\b/c", o, 0});
  }
  // Clicks the button whose label is `label` and gives the toast that follows.
  std::string click(std::string_view label) {
    EXPECT_TRUE(app.click(label)) << label;
    app.frame();
    return app.toast_title().value_or("");
  }
  // The toast's detail line: the written file's path after an export, or the path and the reason
  // after a failure. Empty when there is no toast.
  std::string body() const { return app.h.app->toast_slot ? app.h.app->toast_slot->detail : ""; }
  // Finds the packet count by its look: the first painted text in the size 12 font made up only of
  // digits and commas. Gives an empty string when none is painted.
  std::string shown_count() {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && !r.text.empty() && r.font == vantry::kit_font(12) &&
          r.text.find_first_not_of("0123456789,") == std::string::npos)
        return r.text;
    return {};
  }
};

TEST(MqttPacketsExport, TheVisiblePacketsOldestFirst) {
  ExportPage page;
  // The same topic twice: the first PUBLISH carries the name and sets the alias, the second goes
  // out with an empty topic, which the wait below looks for.
  page.publish("plant/line-a/temp");
  page.publish("plant/line-a/temp");
  ASSERT_TRUE(page.app.frames_until([&] {
    return page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "plant:a\\b/c");
      if (!s) return false;
      for (const auto& p : s->packets)
        if (p.packet_type == 3 && p.direction == korv::PacketDirection::sent && p.topic_empty) return true;
      return false;
    });
  })) << "the second PUBLISH goes out by its alias";
  // Lets packets still on their way arrive before the count is read, so the number on the page and
  // the number exported agree.
  page.app.frames_for(300ms);
  page.state().group = mqtt::ui::PacketGroup::publish;
  // The new filter has to be painted once before the count is read from the screen.
  page.app.frame();
  const std::string count = page.shown_count();
  ASSERT_FALSE(count.empty());
  const std::string title = page.click("Export .pcapng");
  EXPECT_EQ(title, count + " packets exported");
  const fs::path file = page.body();
  EXPECT_EQ(file.parent_path(), page.downloads);
  EXPECT_TRUE(file.filename().string().starts_with("plant-a-b-c-packets-")) << file;
  ASSERT_TRUE(fs::exists(file)) << file;

  const auto info = korv_test::run_capture({"capinfos", file.string()});
  EXPECT_NE(info.out.find("Korvel 0.2.0"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Number of interfaces in file: 2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Number of packets:   " + count), std::string::npos) << info.out;
  // Each line is the interface, the comment and the message type, separated by tabs, in the order
  // of the -e options.
  const auto fields = korv_test::run_capture({"tshark", "-o", "mqtt.default_version:MQTT v5.0", "-r", file.string(), "-T",
                                              "fields", "-e", "frame.interface_id", "-e", "frame.comment", "-e", "mqtt.msgtype"});
  ASSERT_TRUE(fields.status.exited && fields.status.code == 0) << fields.err;
  std::vector<std::uint64_t> numbers;
  bool aliased = false;
  std::istringstream lines(fields.out);
  for (std::string line; std::getline(lines, line);) {
    const auto hash = line.find('#');
    ASSERT_NE(hash, std::string::npos) << line;
    // The comment starts with # and the packet's number. stoull stops at the first character that
    // is not a digit, so "#12 topic=x" gives 12.
    numbers.push_back(std::stoull(line.substr(hash + 1)));
    // The last column is the message type, and 3 is PUBLISH: the page's group filter also decides
    // what is written.
    EXPECT_TRUE(line.ends_with("\t3")) << line;
    // A PUBLISH sent by its alias has no topic in its bytes, so the comment supplies the name. The
    // packet was sent by this client, which puts it on interface 0.
    if (line.find(" topic=plant/line-a/temp") != std::string::npos) aliased = line.starts_with("0\t");
  }
  EXPECT_EQ(std::to_string(numbers.size()), count);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "oldest first";
  EXPECT_TRUE(aliased) << fields.out;

  // A topic that matches nothing empties the list. The export still writes a file, and capinfos
  // can read it as a capture of no packets.
  page.state().topic = "nothing/here";
  EXPECT_EQ(page.click("Export .pcapng"), "0 packets exported");
  const auto empty = korv_test::run_capture({"capinfos", "-c", page.body()});
  EXPECT_NE(empty.out.find("Number of packets:   0"), std::string::npos) << empty.out;

  fs::remove_all(page.downloads);
  page.app.h.advance_ms(1000);
  EXPECT_EQ(page.click("Export .pcapng"), "0 packets exported");
  EXPECT_EQ(fs::path(page.body()).parent_path(), page.app.dir / "tmp") << "the temporary folder without Downloads";

  // Root may write to a folder whatever its mode bits say, so this part runs only for other users;
  // the next test covers root with a mount.
  if (::geteuid() != 0) {
    // The step before removed the folder, so it is made again, now empty, before it loses its
    // write permission.
    fs::create_directories(page.downloads);
    ::chmod(page.downloads.c_str(), 0555);
    page.app.h.advance_ms(1000);
    EXPECT_EQ(page.click("Export .pcapng"), "Export failed");
    EXPECT_TRUE(page.body().starts_with(page.downloads.string() + "/plant-a-b-c-packets-")) << page.body();
    EXPECT_TRUE(fs::is_empty(page.downloads)) << "no file is written";
    ::chmod(page.downloads.c_str(), 0755);
  }
  page.app.exit();
}

// Downloads read-only for this user, root included (a read-only bind mount in a namespace of
// the test's own): the export fails with the path and the system's reason, writes no file and
// does not fall back to the temporary folder.
TEST(MqttPacketsExport, AReadOnlyDownloadsFolderFailsAndWritesNothing) {
  ExportPage page;
  page.publish("plant/line-a/temp");
  ASSERT_TRUE(page.app.frames_until([&] {
    return page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "plant:a\\b/c");
      return s && s->packet_counter >= 5;
    });
  }));
  // The packets are returned by value, so this copy outlives the engine. The wait above has
  // already found the session, which is why the pointer is used without a check.
  const auto log = page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    return mqtt::engine::find_session_by_id(m.sessions, "plant:a\\b/c")->packets;
  });
  // The child has only the forking thread: the engine stops first.
  page.app.exit();
  // A default state's filter stands for a page on which nothing has been narrowed.
  const auto visible = mqtt::ui::visible_packets(log, PacketsViewState{}.filter());
  ASSERT_FALSE(visible.empty());
  // Title and body are joined with a newline so that one string carries the whole notice back.
  const auto got = read_only_folder_test::with_read_only_folder(page.downloads, [&] {
    // The fixed time makes the file name predictable: 1'700'000'000'000 milliseconds become
    // 1700000000 seconds in the expected path.
    const auto notice = mqtt::ui::export_packets(korv::downloads_folder(), "plant:a\\b/c", 1'700'000'000'000, visible);
    return notice.title + "\n" + notice.body;
  });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "Export failed\n" + (page.downloads / "plant-a-b-c-packets-1700000000.pcapng").string() +
                      ": Read-only file system");
  EXPECT_TRUE(fs::is_empty(page.downloads)) << "no file is written";
  // This test exports just once, so an entry here could only come from a fall back.
  EXPECT_TRUE(fs::is_empty(page.app.dir / "tmp")) << "no fall back to the temporary folder";
}

}  // namespace
