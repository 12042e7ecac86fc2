// The texts of the subscription rows: a node's browse path, caption, description and unit made
// once and shared by the rows of its items; the value's text made where a row is drawn; equal
// values held once; and the row small enough for a plant-sized list.
#include <bit>
#include <limits>

#include <gtest/gtest.h>

#include "model/caches.hpp"
#include "model/node_index.hpp"
#include "model/subscription_rows.hpp"
#include "model/text/value_status.hpp"
#include "model/text/value_text.hpp"
#include "views/items/items_model.hpp"
#include "live_records.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

NodeId ns2(std::uint32_t id) { return NodeId::numeric(2, id); }

void put(ConnectionRecord& r, const NodeId& id, std::string name, NodeClass cls, std::vector<NodeId> children = {},
         std::optional<NodeId> type = std::nullopt) {
  test_records::put(r, test_records::node(id, std::move(name), cls, std::move(children), std::move(type)));
}

using test_records::item;

struct Plant {
  ConnectionRecord record;
  LiveSession session;
  LiveCaches caches;
  std::vector<LiveConnection> held = std::vector<LiveConnection>(1);

  explicit Plant(std::vector<ItemRecord> items) {
    record.conn = ConnId{1};
    record.state = state_connected;
    SubscriptionRecord sub;
    sub.sub = SubId{1};
    sub.requested_publishing_ms = 100;
    sub.items = std::move(items);
    record.subscriptions.push_back(std::move(sub));
    session.conn = ConnId{1};
    session.profile_id = "p";
    session.subscriptions.push_back({SubId{1}, "sub-1", false});
    held[0].id = "p";
  }
  // The rows as the refresh builds them: the node index first, the last rows given back.
  const std::vector<SubscriptionRow>& build() {
    build_node_index(caches, session, record);
    caches.keep_rows(held);
    held[0].subscriptions = subscription_models(caches, session, record, 0, std::chrono::steady_clock::now());
    return held[0].subscriptions.at(0).rows;
  }
};

// Objects -> Line1 (a pump object) -> Speed, with two items on Speed and one on a node the
// server does not have.
TEST(LiveRowTexts, TheRowsOfOneNodeShareItsTextsAndShowAChangedDetail) {
  Plant plant({item(1, ns2(2), "Speed", VariantValue::scalar(W::make<W::Double>(12.5))),
               item(2, ns2(2), "Speed fast", VariantValue::scalar(W::make<W::Double>(12.5))),
               item(3, ns2(9), "Missing", std::nullopt)});
  put(plant.record, NodeId::numeric(0, 85), "Objects", NodeClass::Object, {ns2(1)});
  put(plant.record, ns2(1), "Line1", NodeClass::Object, {ns2(2)}, ns2(100));
  put(plant.record, ns2(2), "Speed", NodeClass::Variable);
  put(plant.record, ns2(100), "PumpType", NodeClass::ObjectType);
  plant.session.node_details->nodes[ns2(2)] = NodeDetail{"Shaft speed", "r/min", true, std::pair{0.0, 100.0}};

  const std::vector<SubscriptionRow>& rows = plant.build();
  ASSERT_EQ(rows.size(), 3u);
  const BrowsePath speed_path{NodeName{std::string("Line1"), 2}, NodeName{std::string("Speed"), 2}};
  for (std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].browse_path, speed_path);
    EXPECT_EQ(rows[i].caption, "Line1");
    EXPECT_EQ(rows[i].description, "Shaft speed");
    EXPECT_EQ(rows[i].unit, "r/min");
    EXPECT_TRUE(rows[i].writable);
    EXPECT_EQ(rows[i].decimals, 1);
  }
  EXPECT_EQ(rows[0].display_name, "Speed");
  EXPECT_EQ(rows[1].display_name, "Speed fast");
  // One copy of each text, held by the index, the node's details and both rows.
  const PathEntry& entry = plant.caches.indexes.at(1).paths->at(ns2(2));
  EXPECT_TRUE(rows[0].browse_path.shares_with(entry.path));
  EXPECT_TRUE(rows[1].browse_path.shares_with(entry.path));
  EXPECT_TRUE(rows[0].unit.shares_with(rows[1].unit));
  EXPECT_TRUE(rows[0].description.shares_with(rows[1].description));
  // The unknown node's row has none of them.
  EXPECT_TRUE(rows[2].browse_path.empty());
  EXPECT_FALSE(rows[2].caption.has_value());
  EXPECT_TRUE(rows[2].description.empty());
  EXPECT_TRUE(rows[2].unit.empty());

  // The details read again with another unit and description: both rows show them.
  plant.session.node_details->edit(ns2(2)).unit = "rpm";
  plant.session.node_details->edit(ns2(2)).description = "Shaft speed, measured";
  const std::vector<SubscriptionRow>& again = plant.build();
  for (std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(again[i].unit, "rpm");
    EXPECT_EQ(again[i].description, "Shaft speed, measured");
    EXPECT_EQ(again[i].caption, "Line1");
  }
  EXPECT_TRUE(again[2].unit.empty());
}

// The value's text is made when the row is drawn, from what the row holds: the grid's cell,
// the DataValue panel's text and value_cell_text agree for every kind of value, and they are
// the texts the rows held when they were made with the row.
TEST(LiveRowTexts, AValueTextMadeWhenDrawnIsTheOneTheRowHeld) {
  VariantArray numbers;
  numbers.element_type = 6;
  numbers.values = std::vector<WireValue>{W::make<W::Int32>(1), W::make<W::Int32>(2), W::make<W::Int32>(3)};
  struct Case {
    const char* name;
    std::optional<VariantValue> value;
    std::optional<std::pair<double, double>> range;
    const char* text;
  };
  const Case cases[] = {
      {"double", VariantValue::scalar(W::make<W::Double>(1.5)), std::nullopt, "1.50"},
      {"double in a wide range", VariantValue::scalar(W::make<W::Double>(1234.56)), std::pair{0.0, 5000.0}, "1,235"},
      {"float", VariantValue::scalar(W::make<W::Float>(0.25f)), std::pair{0.0, 100.0}, "0.2"},
      {"int32", VariantValue::scalar(W::make<W::Int32>(-7)), std::nullopt, "-7"},
      {"uint64", VariantValue::scalar(W::make<W::UInt64>(18446744073709551615ull)), std::nullopt,
       "18,446,744,073,709,551,615"},
      {"boolean", VariantValue::scalar(W::make<W::Boolean>(true)), std::nullopt, "true"},
      {"string", VariantValue::scalar(W::make<W::String>(std::string("on"))), std::nullopt, "\"on\""},
      {"null string", VariantValue::scalar(W::make<W::String>(std::nullopt)), std::nullopt, "\"\""},
      {"array", VariantValue::array(numbers), std::nullopt, "[1, 2, 3]"},
      {"null variant", VariantValue::null(), std::nullopt, "null"},
      {"no value yet", std::nullopt, std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plant plant({item(1, ns2(1), "A", c.value)});
    if (c.range) plant.session.node_details->nodes[ns2(1)] = NodeDetail{"", "", false, c.range};
    const SubscriptionRow& row = plant.build().at(0);
    EXPECT_EQ(value_cell_text(row).text, c.text);
    EXPECT_EQ(views::value_cell(row).text, c.text);
    EXPECT_EQ(value_cell(row).text, c.text);
  }
}

// A plant-sized list holds one row per item: what a row holds in line stays small, the texts it
// shares with its node and its value out of line.
TEST(LiveRowTexts, ARowStaysSmall) {
  EXPECT_LE(sizeof(SubscriptionRow), 232u);
  EXPECT_EQ(sizeof(SharedText), sizeof(void*));
  EXPECT_EQ(sizeof(OptionalText), sizeof(void*));
  EXPECT_EQ(sizeof(SharedValue), sizeof(void*));
  EXPECT_EQ(sizeof(SharedPath), sizeof(void*));
  EXPECT_EQ(sizeof(History), sizeof(void*));
}

// Whether two values are the same to the bit: a zero's sign and a NaN count.
bool same_bits(const VariantValue& a, const VariantValue& b) {
  const WireValue* x = a.as_scalar();
  const WireValue* y = b.as_scalar();
  if (x != nullptr && y != nullptr && x->tag() == W::Double && y->tag() == W::Double)
    return std::bit_cast<std::uint64_t>(*x->get_if<W::Double>()) == std::bit_cast<std::uint64_t>(*y->get_if<W::Double>());
  return a == b;
}

// The rows of a list that show one value hold it once: a scalar made right after an equal one,
// to the bit, shares its block, and any other value has one of its own. Each reads back as given.
TEST(LiveRowTexts, EqualScalarsShareOneBlock) {
  const auto number = [](double v) { return VariantValue::scalar(W::make<W::Double>(v)); };
  const auto text = [](std::optional<std::string> v) { return VariantValue::scalar(W::make<W::String>(std::move(v))); };
  struct Case {
    const char* name;
    VariantValue first, second;
    bool shared;
  };
  const Case cases[] = {
      {"equal numbers", number(1.5), number(1.5), true},
      {"zeros of either sign", number(0.0), number(-0.0), false},
      {"one NaN", number(std::numeric_limits<double>::quiet_NaN()), number(std::numeric_limits<double>::quiet_NaN()),
       true},
      {"one number in two types", VariantValue::scalar(W::make<W::Int32>(1)), VariantValue::scalar(W::make<W::UInt32>(1)),
       false},
      {"equal Booleans", VariantValue::scalar(W::make<W::Boolean>(true)), VariantValue::scalar(W::make<W::Boolean>(true)),
       true},
      {"other Booleans", VariantValue::scalar(W::make<W::Boolean>(true)), VariantValue::scalar(W::make<W::Boolean>(false)),
       false},
      {"equal times", VariantValue::scalar(W::make<W::DateTime>(DateTime{42})),
       VariantValue::scalar(W::make<W::DateTime>(DateTime{42})), true},
      {"equal texts", text("on"), text("on"), true},
      {"other texts", text("on"), text("off"), false},
      {"an empty text and a null one", text(""), text(std::nullopt), false},
      {"null variants", VariantValue::null(), VariantValue::null(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedValue first(c.first);
    const SharedValue second(std::optional<VariantValue>(c.second));
    EXPECT_EQ(first.shares_with(second), c.shared);
    EXPECT_TRUE(same_bits(*first, c.first));
    EXPECT_TRUE(same_bits(*second, c.second));
  }
  // Through the rows' build: many items with one value, and one other among them.
  std::vector<ItemRecord> items;
  for (std::uint32_t h = 1; h <= 300; ++h) items.push_back(item(h, ns2(h), "Tag", number(h == 150 ? 2.0 : 1.0)));
  Plant plant(std::move(items));
  const std::vector<SubscriptionRow>& rows = plant.build();
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_TRUE(rows.front().value.shares_with(rows.back().value));
  EXPECT_FALSE(rows.front().value.shares_with(rows[149].value));
  EXPECT_EQ(rows[149].value, number(2.0));
}

}  // namespace
}  // namespace opc::ui
