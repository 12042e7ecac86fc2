// The node page's model: its states, the Read node action of the first frame, the tabs kept,
// the header buttons by node class, access and subscriptions, and the actions of presses.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "views/node/node_page.hpp"

namespace opc::ui {
namespace {

using namespace testing;

// The same node in its two forms: the NodeId is the key into the entries, the text is what the
// page input and the queued actions carry. The two must keep naming one node, or a lookup by the
// text misses the entry stored under the key.
const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");
const std::string setpoint_text = "ns=2;s=Line1.P101.Setpoint";

LiveConnection line1() {
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.connected = true;
  // The position in this list is the namespace index, so ns=2 stands for urn:korvel:test:plant.
  // The copied NodeId text in PressesQueueTheirActions depends on this order.
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:server", "urn:korvel:test:plant"});
  return c;
}

// An entry whose read has already succeeded, so a layout made from it shows the node and queues no
// read. The first number of the access pair is the AccessLevel; without a pair the summary holds
// no access at all.
NodeEntry loaded(NodeClass node_class, std::optional<std::pair<std::uint8_t, std::uint8_t>> access = std::nullopt,
                 bool historizing = false) {
  NodeEntry e;
  e.node_id = setpoint;
  NodeSummary s;
  s.node_id = setpoint;
  s.label = "Setpoint";
  s.node_class = node_class;
  s.access = access;
  s.historizing = historizing;
  e.state = NodeLoad{NodeLoad::State::Loaded, std::move(s), {}};
  return e;
}

std::vector<NodeButton> buttons(const NodePageLayout& l) {
  std::vector<NodeButton> out;
  for (const auto& b : l.buttons) out.push_back(b.which);
  return out;
}

// The input points at the fixture's own connection and entries, so a test changes those and then
// asks for a layout. GoogleTest builds a new fixture for each test, but the rows of a case table
// share one and must reset what they change.
struct Page : ::testing::Test {
  LiveConnection c = line1();
  NodeEntryMap entries;
  std::vector<OpcUiAction> actions;
  NodePageInput input(std::string_view text = setpoint_text, NodePageState state = {}) {
    return NodePageInput{&c, text, &entries, nullptr, std::nullopt, state};
  }
};

TEST_F(Page, StatesBeforeTheNodeShows) {
  struct Case {
    std::string text;
    bool connected;
    // No value means the node has no entry yet, which differs from an entry in its default state.
    std::optional<NodeLoad> load;
    std::string title, body;
    std::size_t reads;
  };
  // The two "Reading the node" rows differ only in the entry: without one the layout queues a
  // single ReadNode, with a default NodeLoad it queues none. That keeps a page drawn every frame
  // from asking again while its read is pending. The row without a connection queues none either,
  // even though its node is loaded.
  const Case cases[] = {
      {"ns=2;x=1", true, std::nullopt, "Bad NodeId", "ns=2;x=1 is not a NodeId.", 0},
      {"ns=2;", true, std::nullopt, "Bad NodeId", "ns=2; is not a NodeId.", 0},
      {setpoint_text, false, loaded(NodeClass::Variable).state, "Line 1 bench is not connected", "A node is read through an active session.", 0},
      {setpoint_text, true, std::nullopt, "Reading the node", setpoint_text, 1},
      {setpoint_text, true, NodeLoad{}, "Reading the node", setpoint_text, 0},
      {"ns=2;s=Nope", true, NodeLoad{NodeLoad::State::Failed, std::nullopt, "Bad_NodeIdUnknown"}, "Bad_NodeIdUnknown",
       "ns=2;s=Nope could not be read in this server's address space.", 0},
  };
  for (const Case& k : cases) {
    entries.clear();
    actions.clear();
    c.connected = k.connected;
    // Rows with a malformed NodeId carry no load, so the text parsed here is expected to be valid.
    if (k.load) {
      auto id = node_id_from_text(k.text);
      ASSERT_TRUE(id.has_value());
      entries[*id].state = *k.load;
    }
    const NodePageLayout l = node_page_layout(input(k.text), actions);
    EXPECT_EQ(l.kind, NodePageLayout::Kind::Empty) << k.text;
    EXPECT_EQ(l.empty.title, k.title);
    EXPECT_EQ(l.empty.text, k.body);
    // This stops the test on a wrong count, because the first action is indexed next.
    ASSERT_EQ(actions.size(), k.reads) << k.title;
    if (k.reads == 1) {
      const auto* as_read_node = action_if<action::ReadNode>(actions[0]);
      ASSERT_NE(as_read_node, nullptr);
      EXPECT_EQ(as_read_node->node_text, setpoint_text);
      EXPECT_EQ(as_read_node->connection, "line1");
      EXPECT_EQ(as_read_node->again, 0);
    }
  }
  EXPECT_EQ(node_page_layout(NodePageInput{}, actions).kind, NodePageLayout::Kind::Nothing);
}

TEST_F(Page, TabsByClassAndTheChosenTabKept) {
  struct Case {
    NodeClass node_class;
    NodeTab stored;
    std::size_t tabs;
    NodeTab shown;
  };
  // A stored tab is kept only if the node class has it: an Object with Call stored falls back to
  // Attributes, while a Method with References stored stays there. With nothing chosen, a Method
  // opens on Call and an Object on Attributes.
  const Case cases[] = {
      {NodeClass::Object, NodeTab::Unchosen, 2, NodeTab::Attributes}, {NodeClass::Method, NodeTab::Unchosen, 3, NodeTab::Call},
      {NodeClass::Method, NodeTab::References, 3, NodeTab::References}, {NodeClass::Object, NodeTab::Call, 2, NodeTab::Attributes},
      {NodeClass::Variable, NodeTab::References, 2, NodeTab::References},
  };
  for (const Case& k : cases) {
    entries[setpoint] = loaded(k.node_class);
    NodePageState state;
    state.tab = k.stored;
    const NodePageLayout l = node_page_layout(input(setpoint_text, state), actions);
    ASSERT_EQ(l.kind, NodePageLayout::Kind::Node);
    EXPECT_EQ(l.tabs.size(), k.tabs);
    EXPECT_EQ(l.shown, k.shown) << static_cast<int>(k.node_class);
  }
  // Checked once after the loop, so it covers every row: laying out a loaded node queues nothing,
  // whichever tab is shown.
  EXPECT_TRUE(actions.empty());
}

TEST_F(Page, HeaderButtonsByClassAccessAndSubscriptions) {
  SubscriptionModel tags{};
  tags.name = "Project tags";
  tags.id = 1;
  SubscriptionModel events{};
  events.name = "Alarms & events";
  events.id = 2;
  events.events = true;
  SubscriptionModel gone{};
  gone.name = "Old";
  gone.id = 3;
  gone.live = false;
  SubscriptionModel second{};
  second.name = "Pumps";
  second.id = 4;
  using B = NodeButton;
  struct Case {
    const char* name;
    NodeEntry entry;
    std::vector<SubscriptionModel> subs;
    std::vector<B> want;
    std::string add_to;
  };
  // AccessLevel is a bit mask: 1 is CurrentRead alone, 5 adds HistoryRead (1 + 4) and with it the
  // History button. Historizing brings that button even without an access pair. AddTo needs a live
  // data subscription: a single one is named on the label, two give the general wording, and event
  // or dead subscriptions count for neither.
  const Case cases[] = {
      {"object", loaded(NodeClass::Object), {tags}, {B::CopyNodeId}, ""},
      {"variable, AccessLevel 1", loaded(NodeClass::Variable, std::pair{1, 1}), {}, {B::AddTag, B::CopyNodeId}, ""},
      {"variable, AccessLevel 5", loaded(NodeClass::Variable, std::pair{5, 1}), {}, {B::AddTag, B::CopyNodeId, B::History}, ""},
      {"historizing", loaded(NodeClass::Variable, std::nullopt, true), {}, {B::AddTag, B::CopyNodeId, B::History}, ""},
      {"one live data subscription", loaded(NodeClass::Variable), {tags, events, gone}, {B::AddTag, B::CopyNodeId, B::AddTo},
       "Add to Project tags"},
      {"two", loaded(NodeClass::Variable), {tags, second}, {B::AddTag, B::CopyNodeId, B::AddTo}, "Add to subscription"},
      {"only events and gone", loaded(NodeClass::Variable), {events, gone}, {B::AddTag, B::CopyNodeId}, ""},
  };
  for (const Case& k : cases) {
    entries[setpoint] = k.entry;
    c.subscriptions = k.subs;
    const NodePageLayout l = node_page_layout(input(), actions);
    EXPECT_EQ(buttons(l), k.want) << k.name;
    if (!k.add_to.empty()) {
      // AddTo comes third, after AddTag and CopyNodeId, in both rows that expect a label.
      EXPECT_EQ(l.buttons[2].label, k.add_to) << k.name;
    }
  }
}

TEST_F(Page, PressesQueueTheirActions) {
  SubscriptionModel tags{};
  tags.name = "Project tags";
  tags.id = 1;
  c.subscriptions = {tags};
  entries[setpoint] = loaded(NodeClass::Variable);
  const NodePageInput in = input();
  const NodePageLayout l = node_page_layout(in, actions);
  NodePagePress press;
  // A press names its subscription by id, taken from the layout's eligible list and not from a
  // position in the connection's list.
  press.subscription = l.eligible.at(0).id;
  press.copy = true;
  node_page_actions(l, in, press, actions);
  // The layout added nothing for the loaded node, so both actions come from the press. The copy is
  // queued ahead of the subscription, though the press was filled in the other way round.
  ASSERT_EQ(actions.size(), 2u);
  const auto* as_copy_text = action_if<action::CopyText>(actions[0]);
  ASSERT_NE(as_copy_text, nullptr);
  EXPECT_EQ(as_copy_text->label, "NodeId (Namespace URI)");
  // Index 2 is replaced by its URI from the connection's namespaces, so the text no longer depends
  // on the server's index order.
  EXPECT_EQ(as_copy_text->text, "nsu=urn:korvel:test:plant;s=Line1.P101.Setpoint");
  const auto* as_add_to_subscription = action_if<action::AddToSubscription>(actions[1]);
  ASSERT_NE(as_add_to_subscription, nullptr);
  EXPECT_EQ(as_add_to_subscription->subscription, 1u);
  EXPECT_EQ(as_add_to_subscription->node_text, setpoint_text);
  EXPECT_EQ(as_add_to_subscription->label, "Setpoint");
}

TEST(OpcNodePageHeader, WidthTests) {
  // The limit is exclusive: 760 itself is already the full header.
  EXPECT_TRUE(node_header_compact(759.9f));
  EXPECT_FALSE(node_header_compact(760.0f));
  // With 120 as the second number, exactly 200 still hides the path and anything above shows it.
  EXPECT_FALSE(node_path_shown(200.0f, 120.0f));
  EXPECT_TRUE(node_path_shown(200.5f, 120.0f));
}

TEST(OpcNodePageCall, OwnerFromAnInverseReferenceElseTheIndex) {
  const NodeId add = NodeId::string(2, "Line1.P101.Add");
  const NodeId pump = NodeId::string(2, "Line1.P101");
  NodeEntryReferences refs;
  refs.state = NodeReferences::State::Loaded;
  // Both rows are inverse HasComponent references and the ObjectType comes first, so taking the
  // first match would return the type instead of the pump.
  refs.rows = {ReferenceRow{"HasComponent", "Pump", NodeId::string(2, "type"), false, NodeClass::ObjectType},
               ReferenceRow{"HasComponent", "Pump P-101", pump, false, NodeClass::Object}};
  EXPECT_EQ(method_owner(refs, nullptr, add), pump);
  // Only the ObjectType row is left, so the references name no owner and the index has to.
  refs.rows.pop_back();
  NodeIndex index;
  EXPECT_EQ(method_owner(refs, &index, add), std::nullopt);
  index.nodes[add].node_class = NodeClass::Method;
  index.nodes[pump].children = {add};
  EXPECT_EQ(method_owner(refs, &index, add), pump);
  // The pump still lists the node as its child; the changed class alone takes the owner away.
  index.nodes[add].node_class = NodeClass::Variable;
  EXPECT_EQ(method_owner(refs, &index, add), std::nullopt);
}

TEST(OpcNodePageRoute, PageWithASubscriptionElseAKnownMethodElseThePlaceholder) {
  const NodeId add = NodeId::string(2, "Line1.P101.Add");
  const NodeId pump = NodeId::string(2, "Line1.P101");
  auto index = std::make_shared<NodeIndex>();
  index->nodes[add].node_class = NodeClass::Method;
  index->nodes[pump].children = {add};
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.node_index = index;
  // The model holds a copy of the connection, so later changes go through model.connections[0];
  // the index stays shared.
  model.connections.push_back(c);
  using K = NodeRoute::Kind;
  struct Case {
    const char* node;
    bool subscription;
    K kind;
  };
  // Without a subscription the index decides: a known Method gets its call view, while an Object
  // or a malformed NodeId gets the placeholder. With one, even the Method goes to the page.
  const Case cases[] = {
      {"ns=2;s=Line1.P101.Add", false, K::CallView}, {"ns=2;s=Line1.P101", false, K::Placeholder},
      {"ns=2;x=1", false, K::Placeholder},            {"ns=2;s=Line1.P101", true, K::Page},
      {"ns=2;s=Line1.P101.Add", true, K::Page},
  };
  for (const Case& k : cases) {
    model.connections[0].subscriptions.clear();
    // A default SubscriptionModel counts as a live data subscription; the two built after the loop
    // each differ from it in one field.
    if (k.subscription) model.connections[0].subscriptions.push_back(SubscriptionModel{});
    const NodeRoute r = node_page_route(model, NodePage{"line1", k.node});
    EXPECT_EQ(r.kind, k.kind) << k.node << " " << k.subscription;
    if (r.kind == K::CallView) {
      EXPECT_EQ(r.object, pump);
      EXPECT_EQ(r.method, add);
    }
  }
  // A subscription that is not on the server does not count, nor the event subscription; in a
  // run on the engine the session reads the node all the same.
  SubscriptionModel gone;
  gone.live = false;
  SubscriptionModel events;
  events.events = true;
  for (const SubscriptionModel& sub : {gone, events}) {
    model.connections[0].subscriptions = {sub};
    EXPECT_EQ(node_page_route(model, NodePage{"line1", "ns=2;s=Line1.P101"}).kind, K::Placeholder);
    EXPECT_EQ(node_page_route(model, NodePage{"line1", "ns=2;s=Line1.P101"}, true).kind, K::Page);
  }
  // No connection has this id, which gives Nothing and not the placeholder, well formed as the
  // NodeId is.
  EXPECT_EQ(node_page_route(model, NodePage{"other", "i=85"}).kind, K::Nothing);
}

}  // namespace
}  // namespace opc::ui
