// Headless frames of the address view: a new tab invites a read; Read sends one ad-hoc read
// with a fresh id and the answer fills the 16- and 32-bit tables; Write opens the write dialog
// for the typed address and never writes itself; a bad field shows its sentence and stops
// polling; read-only, simulator and unloaded connections say why nothing is offered.
#include <gtest/gtest.h>

#include "views/address/address_view.hpp"
#include "views/common/workspace.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "../device/bench_device_frames.hpp"

namespace mb::ui {
namespace {

// Drives address_view one frame at a time against the bench connection and keeps what the view
// asks for. Tests edit state or the model between frames, click by label, then check the drawn
// text, the queued commands or asks. The fixture sets no state.page, so a test draws a frame
// before it touches page fields.
struct Fixture : test::BenchFrames {
  AddressViewState state;
  // Source of request ids. The view raises it before use, so the first read sent from 7 carries id
  // 8.
  std::uint64_t counter = 7;
  // Requests the view handed back, gathered over the frames so far.
  AddressViewAsks asks;
  float host_width = 0;  // > 0: the view is drawn in a child of that width

  Fixture() : BenchFrames({1400, 900}) {
    auto c = test::bench_plc();
    engine::DeviceEntry d;
    d.unit = 1;
    // Names the map in the "Add to bench.mbmap.json" button and in the resulting ask.
    d.map_file = "bench.mbmap.json";
    c.devices.push_back(d);
    show(std::move(c));
    state.connection = "plc";
  }
  std::function<void()> body() override {
    return [this] {
      auto ctx = context();
      // The view gets an empty set of asks each frame. Copying over just the filled ones lets an
      // ask from a click survive later frames in which nothing was clicked.
      AddressViewAsks a;
      if (host_width > 0) {
        ImGui::BeginChild("host", {host_width, 860}, false);
        address_view(ctx, state, counter, a);
        ImGui::EndChild();
      } else {
        address_view(ctx, state, counter, a);
      }
      if (a.write) asks.write = std::move(a.write);
      if (a.add_to_map) asks.add_to_map = std::move(a.add_to_map);
    };
  }
  // The list grows over the whole test, so a count that stays at 1 proves that no further read was
  // queued.
  std::vector<engine::cmd::SendRequest> sent() const { return sent_of<engine::cmd::SendRequest>(); }
};

TEST(AddressFrames, ReadFillsTheTablesAndWriteOpensTheDialog) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Type an address and Read. Nothing is written until you confirm a write."), nullptr);
  // A true result from click does not prove that the button acted. The empty command list in the
  // next check is what shows it was disabled.
  ASSERT_TRUE(f.click("Read"));
  EXPECT_TRUE(f.sent().empty()) << "Read is disabled without an address";

  f.state.address_text = "0";
  f.state.page->quantity_text = "2";
  f.frame();
  ASSERT_TRUE(f.click("Read"));
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request_id, 8u);
  EXPECT_EQ(f.counter, 8u);
  const auto* read = std::get_if<engine::AdHocRead>(&sent[0].request);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->kind, RegisterKind::Holding);
  EXPECT_EQ(read->start, 0);
  EXPECT_EQ(read->count, 2);
  f.frame();
  EXPECT_NE(vantry::kit_find_text("Reading…"), nullptr);
  ASSERT_TRUE(f.click("Read"));
  EXPECT_EQ(f.sent().size(), 1u) << "Read is disabled while the read is in flight";

  // No engine runs here, so the test plays its part and appends the answer to the read log by
  // hand. Its request_id has to be the 8 sent above, or the page would go on waiting.
  engine::ReadLogEntry e;
  e.request_id = 8;
  e.result = engine::ReadResult::ok({0x00D7, 0x4120}, 3000);
  e.start = 0;
  e.count = 2;
  e.kind = RegisterKind::Holding;
  e.unit = 1;
  f.model.connections[0].read_log.push_back(e);
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("0x00D7"), nullptr);
  // The values in the value colour, the address column muted.
  EXPECT_EQ(vantry::kit_find_text("0x00D7")->color, vantry::palette_dark()[vantry::Role::value2]);
  ASSERT_NE(vantry::kit_find_text("215"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("215")->color, vantry::palette_dark()[vantry::Role::value2]);
  EXPECT_NE(vantry::kit_find_text("32-bit, from each register"), nullptr);
  // The two words joined with the first one high: 0x00D7 is 215, and 215 * 65536 + 0x4120 (16672)
  // = 14106912.
  EXPECT_NE(vantry::kit_find_text("14106912"), nullptr);

  f.state.page->value_text = "300";
  f.frame();
  ASSERT_TRUE(f.click("Write 0…"));
  ASSERT_TRUE(f.asks.write);
  EXPECT_EQ(f.asks.write->value_text, "300");
  ASSERT_TRUE(f.asks.write->adhoc);
  EXPECT_EQ(f.asks.write->adhoc->reg.address, 0);
  // The dialog receives the value now shown at the address. Two words were read, but the chosen
  // write type covers one, so just 0x00D7 goes along.
  EXPECT_EQ(f.asks.write->adhoc->words, std::vector<std::uint16_t>{0x00D7});
  EXPECT_EQ(f.sent().size(), 1u) << "the view never writes itself";
  ASSERT_TRUE(f.click("Add to bench.mbmap.json"));
  ASSERT_TRUE(f.asks.add_to_map);
  EXPECT_EQ(f.asks.add_to_map->map_file, "bench.mbmap.json");
}

TEST(AddressFrames, ABadFieldStopsPolling) {
  Fixture f;
  f.state.address_text = "0";
  f.frame();
  ASSERT_TRUE(f.click("Poll"));
  EXPECT_TRUE(f.state.page->polling);
  EXPECT_EQ(f.sent().size(), 1u) << "Poll reads at once";
  // Unit 0 makes the request fail to parse while polling is on. Polling has to end there, not
  // pause, since the field may be corrected later without a new click on Poll.
  f.state.unit_text = "0";
  f.frame();
  f.frame();
  EXPECT_FALSE(f.state.page->polling);
  EXPECT_NE(vantry::kit_find_text("Unit 0 is the broadcast address: nothing answers a read"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Write"), nullptr);
  f.state.unit_text = "1";
  // The unit is valid again but the address is empty, which also fails to parse. The frame must
  // not blame the quantity for that.
  f.state.address_text = "";
  f.frame();
  EXPECT_EQ(vantry::kit_find_text("Quantity is 1 to 125 registers"), nullptr);
}

TEST(AddressFrames, WhatIsNotOffered) {
  struct Case {
    std::function<void(Fixture&)> change;
    const char* text;
  };
  // Each change is applied after a first frame with a valid address, so state.page exists and the
  // text found comes from the change itself.
  const Case cases[] = {
      {[](Fixture& f) { f.model.connections[0].profile.read_only = true; },
       "Bench PLC is read-only: every write is hidden."},
      {[](Fixture& f) { f.state.page->function = 1; }, "Input registers are read-only by the protocol."},
      {[](Fixture& f) { f.model.connections[0].profile.live_plant = true; },
       "Bench PLC is a live plant: the write asks you to type the address."},
      {[](Fixture& f) {
         f.model.connections[0].profile.transport = engine::TransportProfile::simulator("m", 1, "127.0.0.1:5020");
       },
       "The simulator has no master link."},
      {[](Fixture& f) { f.state.connection = "gone"; }, "This connection is not loaded"},
      {[](Fixture& f) { f.model.connections[0].status = engine::ConnectionStatus::disconnected(); }, "Not connected."},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps one change, such as read_only, from hiding the text of the
    // next.
    Fixture f;
    f.state.address_text = "3";
    f.frame();
    c.change(f);
    // This band needs a read that is waiting, so Read is clicked after the link went down. The
    // other texts show without a click.
    if (std::string_view(c.text) == "Not connected.") {
      ASSERT_TRUE(f.click("Read"));
    }
    f.frame();
    f.frame();
    EXPECT_NE(vantry::kit_find_text(c.text), nullptr) << c.text;
  }
}

// A read waiting on a link that is down shows the band whose Connect is the banners' own
// button, with its plug glyph, and a click queues the connect.
TEST(AddressFrames, TheNotConnectedBandConnects) {
  Fixture f;
  f.state.address_text = "3";
  f.frame();
  f.model.connections[0].status = engine::ConnectionStatus::disconnected();
  ASSERT_TRUE(f.click("Read"));
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("Reads and writes wait for the link."), nullptr);
  // Both records are looked up with no frame drawn in between, so the positions compared below
  // belong to the same picture.
  const vantry::DrawRecord* connect = vantry::kit_find_text("Connect");
  ASSERT_NE(connect, nullptr);
  const std::string plug(vantry::icon_glyph("plug").view());
  const vantry::DrawRecord* glyph = vantry::kit_find_text(plug);
  ASSERT_NE(glyph, nullptr) << "the button carries the plug glyph";
  EXPECT_LT(glyph->max.x, connect->min.x);
  // Together these two checks say that the vertical spans of glyph and label overlap, so they
  // stand on one row without having to be aligned to the pixel.
  EXPECT_LT(glyph->min.y, connect->max.y);
  EXPECT_GT(glyph->max.y, connect->min.y);
  EXPECT_EQ(connect->color, vantry::palette_dark()[vantry::Role::on_accent]) << "a primary button";
  ASSERT_TRUE(f.click("Connect"));
  const auto connects = f.sent_of<engine::cmd::ConnectConnection>();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].id, "plc");
}

// Below 480 pt the band's Connect goes on its own row under the text, 22 pt in; from 480 pt
// it stands at the band's right end beside the text.
TEST(AddressFrames, TheNotConnectedBandStacksBelow480) {
  // The two sides of the limit: 479 must stack and 480 must not.
  for (const float width : {479.0f, 480.0f}) {
    Fixture f;
    f.state.address_text = "3";
    f.frame();
    f.model.connections[0].status = engine::ConnectionStatus::disconnected();
    ASSERT_TRUE(f.click("Read"));
    // Narrowed after the click, so Read is pressed in the full-width layout and just the band's
    // frames are drawn in the narrow child.
    f.host_width = width;
    f.frame();
    f.frame();
    const vantry::DrawRecord* title = vantry::kit_find_text("Not connected.");
    const vantry::DrawRecord* body = vantry::kit_find_text("Reads and writes wait for the link.");
    const vantry::DrawRecord* connect = vantry::kit_find_text("Connect");
    ASSERT_NE(title, nullptr) << width;
    ASSERT_NE(body, nullptr) << width;
    ASSERT_NE(connect, nullptr) << width;
    if (width < 480) {
      EXPECT_GT(connect->min.y, body->max.y) << "under the text";
      // Starting left of the title's right edge rules out a button that moved to its own row but
      // stayed at the right end.
      EXPECT_LT(connect->min.x, title->max.x) << "from the left";
    } else {
      EXPECT_LT(connect->min.y, body->max.y) << "beside the text";
      EXPECT_GT(connect->min.x, body->max.x);
    }
    ASSERT_TRUE(f.click("Connect")) << width;
    EXPECT_EQ(f.sent_of<engine::cmd::ConnectConnection>().size(), 1u) << width;
  }
}

}  // namespace
}  // namespace mb::ui
