// The node reads against a fake engine's table: the requests a node opened posts, the answers
// applied and the follow-ups they call for, the rebuild count, and a new session dropping all.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "actions/node_reads.hpp"
#include "views/node/node_page.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui {
namespace {

using namespace testing;

// The fixture's frame() applies against this connection. The test for a new session passes
// ConnId{2} instead, and that difference alone makes the reads start over.
const ConnId conn{1};
const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");

// Each test plays both the page and the server: read_node posts requests, engine.answer or
// engine.fail leaves a result for one of them, and frame() applies what is waiting. The fake
// engine numbers requests from 1 in the order of posting, which the tests rely on: RequestId{1} is
// the Browse, RequestId{2} the first Read and RequestId{3} the first follow-up Read. A change in
// the order of posting would send the literal answers to the wrong requests.
struct Reads : ::testing::Test {
  FakeEngine engine;
  NodeReads reads;

  // The result says whether the frame changed anything, so a test can tell an idle frame from one
  // that applied an answer.
  bool frame() { return apply_read_results(reads, engine, conn, engine.model); }
  // at() does not create an entry, so entry() and state() may be used only after read_node has
  // opened the node.
  const NodeEntry& entry() { return reads.entries->at(setpoint); }
  NodeReadState& state() { return reads.states.at(setpoint); }
  // Holds the Reads posted since the start of the test, follow-ups included. The Browse is another
  // command type and is not counted, so a size of 1 means that the first Read had no successor.
  std::vector<cmd::Read> reads_posted() { return engine.posted_of<cmd::Read>(); }
  ReadValues values(std::vector<AttributeValue> v) {
    ReadValues r;
    r.values = std::move(v);
    return r;
  }
  ReferenceList references(std::vector<ReferenceInfo> list) {
    ReferenceList r;
    r.node = setpoint;
    r.references = std::move(list);
    return r;
  }
  // Opens the node as a Variable the index knows and answers its Browse with the references.
  void open_variable(std::vector<ReferenceInfo> list) {
    // With the class known from the index, read_node skips the class Read and posts the attribute
    // Read at once. That makes RequestId{2} the attributes here, while with a null index
    // RequestId{2} is the class.
    NodeIndex index;
    index.nodes[setpoint].node_class = NodeClass::Variable;
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on with no node opened.
    ASSERT_TRUE(read_node(reads, engine, conn, setpoint, false, &index));
    // The Browse answer is only left waiting here. It is applied at the test's next frame(), often
    // together with the answer to RequestId{2}.
    engine.answer(RequestId{1}, references(std::move(list)));
  }
  // The default data type, i=11, is the built-in Double and needs no name lookup. Passing a type
  // from another namespace is what calls for one more Read.
  std::vector<AttributeValue> variable_attributes(NodeId data_type = NodeId::numeric(0, 11)) {
    // The NodeClass must stay the second element, because the test with an Uncertain class
    // replaces answer[1].
    return {attr(setpoint, 1, node_value(setpoint)), attr(setpoint, 2, scalar_of<W::Int32>(2)),
            attr(setpoint, 4, text_value("Setpoint")), attr(setpoint, 13, scalar_of<W::Double>(42.0)),
            attr(setpoint, 14, node_value(std::move(data_type)))};
  }
};

TEST_F(Reads, ANodeUnknownToTheTreeReadsItsClassFirst) {
  ASSERT_TRUE(read_node(reads, engine, conn, setpoint, false, nullptr));
  // Pending requests stand in the order of posting: the Browse, then the class Read. The index 1
  // used below depends on this.
  ASSERT_EQ(state().pending.size(), 2u);
  EXPECT_EQ(state().pending[0].kind, NodeReadKind::References);
  EXPECT_EQ(state().pending[1].kind, NodeReadKind::NodeClass);
  ASSERT_EQ(engine.posted_of<cmd::BrowseReferences>().size(), 1u);
  ASSERT_EQ(reads_posted().size(), 1u);
  EXPECT_EQ(reads_posted()[0].attributes, std::vector<AttributeId>{2});

  // Only the class is answered. The Browse stays open, which shows that the attribute Read does
  // not wait for the references.
  engine.answer(state().pending[1].request, values({attr(setpoint, 2, scalar_of<W::Int32>(2))}));
  EXPECT_TRUE(frame());
  ASSERT_EQ(reads_posted().size(), 2u);
  // Class 2 is Variable, whose list has 13 attributes, with the Value (13) and the ones after it.
  // The last test of this group gets a shorter list for class 1.
  EXPECT_EQ(reads_posted()[1].attributes, (std::vector<AttributeId>{1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(state().node_class, NodeClass::Variable);
  // The answered class request has gone and the attribute Read has been added behind the open
  // Browse, so the count is 2 again.
  ASSERT_EQ(state().pending.size(), 2u);
  EXPECT_EQ(state().pending[1].kind, NodeReadKind::Attributes);
  EXPECT_EQ(entry().state.state, NodeLoad::State::Reading);
}

TEST_F(Reads, ANodeClassAnswerThatIsNotOneBitFailsTheNode) {
  ASSERT_TRUE(read_node(reads, engine, conn, setpoint, false, nullptr));
  // 3 is 1 and 2 together, two classes at once, so no attribute list can be chosen and no second
  // Read goes out.
  engine.answer(RequestId{2}, values({attr(setpoint, 2, scalar_of<W::Int32>(3))}));
  frame();
  EXPECT_EQ(entry().state.state, NodeLoad::State::Failed);
  EXPECT_EQ(reads_posted().size(), 1u);
}

TEST_F(Reads, AnUncertainNodeClassAnswerFailsTheNode) {
  ASSERT_TRUE(read_node(reads, engine, conn, setpoint, false, nullptr));
  // The value 2 would be a good class. Only the status 0x40000000 differs from the passing case,
  // so the failure comes from the status alone.
  engine.answer(RequestId{2}, values({attr(setpoint, 2, scalar_of<W::Int32>(2), 0x40000000u)}));
  frame();
  EXPECT_EQ(entry().state.state, NodeLoad::State::Failed);
  EXPECT_EQ(entry().state.error, "Uncertain");
  EXPECT_FALSE(state().node_class);
  EXPECT_EQ(reads_posted().size(), 1u);  // no attribute Read
}

TEST_F(Reads, AnUncertainNodeClassAmongTheAttributesLeavesTheClass) {
  open_variable({});
  std::vector<AttributeValue> answer = variable_attributes();
  // 4 is a single bit and would be accepted with a good status, so an empty class below shows that
  // the status was looked at. Unlike the class Read, this answer carries other attributes too.
  answer[1] = attr(setpoint, 2, scalar_of<W::Int32>(4), 0x40000000u);
  engine.answer(RequestId{2}, values(std::move(answer)));
  frame();
  // The state holds no class afterwards, although the index named Variable when the node was
  // opened.
  EXPECT_FALSE(state().node_class);
}

TEST_F(Reads, ABadFirstResultFailsTheNodeAndStoresNothingElse) {
  open_variable({});
  // The first result decides for the whole answer: the DisplayName behind it is good and is still
  // not stored.
  engine.answer(RequestId{2}, values({attr(setpoint, 1, VariantValue::null(), 0x80340000u),
                                      attr(setpoint, 4, text_value("x"))}));
  EXPECT_TRUE(frame());
  EXPECT_EQ(entry().state.state, NodeLoad::State::Failed);
  EXPECT_EQ(entry().state.error, "Bad_NodeIdUnknown");
  EXPECT_TRUE(state().attributes.empty());
  EXPECT_FALSE(state().read_ms.has_value());
  EXPECT_EQ(reads_posted().size(), 1u);  // no follow-ups
}

TEST_F(Reads, TwoAnswersInOneFrameRebuildOnceAndUnaskedPropertiesAreDropped) {
  // Both properties are asked for only because the Browse names them, so the follow-up Read needs
  // the references as well as the attributes.
  open_variable({reference(46, NodeId::string(2, "eu"), "EURange"), reference(46, NodeId::string(2, "un"), "EngineeringUnits")});
  engine.answer(RequestId{2}, values(variable_attributes()));
  EXPECT_TRUE(frame());
  // The waiting Browse answer and the attribute answer are both applied in this frame, and the
  // entries are rebuilt once for the two.
  EXPECT_EQ(reads.rebuilds, 1u);
  ASSERT_EQ(reads_posted().size(), 2u);
  // One Read covers both property nodes and asks for their Value only.
  EXPECT_EQ(reads_posted()[1].nodes, (std::vector<NodeId>{NodeId::string(2, "eu"), NodeId::string(2, "un")}));
  EXPECT_EQ(reads_posted()[1].attributes, std::vector<AttributeId>{13});
  EXPECT_TRUE(state().follow_ups_sent);
  ASSERT_TRUE(state().read_ms.has_value());
  EXPECT_GE(*state().read_ms, 0.0);
  // The node counts as Loaded before its properties arrive; they refine the summary later.
  EXPECT_EQ(entry().state.state, NodeLoad::State::Loaded);

  // "other" was never asked for and is dropped, and "un" gets no result, so one property of the
  // two remains.
  engine.answer(RequestId{3}, values({attr(NodeId::string(2, "eu"), 13, range_value(0, 100)),
                                      attr(NodeId::string(2, "other"), 13, range_value(0, 5))}));
  EXPECT_TRUE(frame());
  EXPECT_EQ(reads.rebuilds, 2u);
  EXPECT_EQ(state().properties.size(), 1u);
  // The range 0 to 100 gives one decimal. A Double without a usable range would show two.
  EXPECT_EQ(entry().state.summary->value->decimals, 1);
  EXPECT_EQ(reads_posted().size(), 2u);  // the follow-ups go once

  // An unchanged frame rebuilds nothing and posts nothing.
  EXPECT_FALSE(frame());
  EXPECT_EQ(reads.rebuilds, 2u);
  // Three posts in all: the Browse, the attribute Read and the property Read.
  EXPECT_EQ(engine.posted.size(), 3u);
}

TEST_F(Reads, ANonBuiltInDataTypeReadsItsName) {
  open_variable({});
  // ns=2;i=3001 is no built-in type, so its DisplayName (attribute 4) has to be read from the
  // type's own node. The references are empty, so this is the only follow-up.
  engine.answer(RequestId{2}, values(variable_attributes(NodeId::numeric(2, 3001))));
  frame();
  ASSERT_EQ(reads_posted().size(), 2u);
  EXPECT_EQ(reads_posted()[1].nodes, std::vector<NodeId>{NodeId::numeric(2, 3001)});
  EXPECT_EQ(reads_posted()[1].attributes, std::vector<AttributeId>{4});
  engine.answer(RequestId{3}, values({attr(NodeId::numeric(2, 3001), 4, text_value("PumpMode"))}));
  frame();
  EXPECT_EQ(entry().state.summary->data_type_text, "PumpMode");
}

TEST_F(Reads, AFailedBrowseLeavesTheAttributesWithoutChildrenOrPropertyReads) {
  NodeIndex index;
  index.nodes[setpoint].node_class = NodeClass::Variable;
  read_node(reads, engine, conn, setpoint, false, &index);
  engine.fail(RequestId{1}, "the browse failed", 0x800A0000u);
  engine.answer(RequestId{2}, values(variable_attributes()));
  frame();
  // A failed Browse is kept in the references alone; the attributes arrived, so the node itself is
  // Loaded.
  EXPECT_EQ(entry().state.state, NodeLoad::State::Loaded);
  EXPECT_EQ(entry().references.state, NodeReferences::State::Failed);
  EXPECT_NE(entry().references.error.find("the browse failed"), std::string::npos);
  // Children stay unset rather than 0, because an unread list must not look like a node without
  // children.
  EXPECT_FALSE(entry().state.summary->children.has_value());
  EXPECT_FALSE(entry().state.summary->type_definition.has_value());
  // Without references there are no property nodes to ask for, so the attribute Read stays the
  // only one.
  EXPECT_EQ(reads_posted().size(), 1u);
}

TEST_F(Reads, AnEngineErrorOnAPropertyReadFailsTheNode) {
  open_variable({reference(46, NodeId::string(2, "eu"), "EURange")});
  engine.answer(RequestId{2}, values(variable_attributes()));
  frame();
  // The whole request fails here, not one result in it. The node was already Loaded after the
  // frame above and still turns to Failed.
  engine.fail(RequestId{3}, "session closed");
  frame();
  EXPECT_EQ(entry().state.state, NodeLoad::State::Failed);
  EXPECT_EQ(entry().state.error, "session closed");
}

// A read that got no answer names its status once, says that the read failed rather than that
// the node is not in the address space, offers Read again, and is read again once the session
// is back after an outage.
TEST_F(Reads, AnUnansweredReadIsOfferedAgainAndReadAfterTheReconnect) {
  engine.connection(1);
  open_variable({});
  engine.fail(RequestId{2}, "Bad_Timeout: no response within 10000 ms", 0x800A0000u);
  frame();
  ASSERT_EQ(entry().state.state, NodeLoad::State::Failed);
  // This flag separates a request that got no answer from a refusal by the server. The reconnect
  // below forgets only a node that has it set.
  EXPECT_TRUE(entry().state.request_failed);
  // The code goes in behind the status name that already opens the message, so "Bad_Timeout" is
  // not written twice.
  EXPECT_EQ(entry().state.error, "Bad_Timeout (0x800A0000): no response within 10000 ms");

  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1";
  c.connected = true;
  std::vector<OpcUiAction> actions;
  const NodePageLayout failed =
      node_page_layout({&c, "ns=2;s=Line1.P101.Setpoint", reads.entries.get(), nullptr, std::nullopt, {}}, actions);
  ASSERT_EQ(failed.kind, NodePageLayout::Kind::Empty);
  EXPECT_EQ(failed.empty.title, "The read failed");
  EXPECT_EQ(failed.empty.text, "Bad_Timeout (0x800A0000): no response within 10000 ms");
  ASSERT_TRUE(failed.empty.read_again);
  EXPECT_EQ(*failed.empty.read_again, OpcUiAction(action::ReadNode{"line1", "ns=2;s=Line1.P101.Setpoint", true}));
  // The layout offers the button but asks for nothing by itself; otherwise a failing node would be
  // read again at each drawing of the page.
  EXPECT_TRUE(actions.empty());

  // The connection drops and comes back: the node is forgotten, so its page reads it again.
  engine.connection(1).state = state_reconnecting;
  // This frame lets the reads notice the outage. Without it the state would change to reconnecting
  // and back between two frames and no reconnect would be seen.
  frame();
  EXPECT_TRUE(reads.states.contains(setpoint));
  engine.connection(1).state = state_connected;
  EXPECT_TRUE(frame());
  // The failed state outlives the outage and goes only when the connection is back, when a new
  // Read can be answered.
  EXPECT_FALSE(reads.states.contains(setpoint));
  node_page_layout({&c, "ns=2;s=Line1.P101.Setpoint", reads.entries.get(), nullptr, std::nullopt, {}}, actions);
  ASSERT_EQ(actions.size(), 1u);
  // The forgotten node is asked for with false, as on a first visit, whereas the button's action
  // above carries true.
  EXPECT_EQ(actions[0], OpcUiAction(action::ReadNode{"line1", "ns=2;s=Line1.P101.Setpoint", false}));

  // A node the server itself refused is not read again by a reconnect.
  ASSERT_TRUE(read_node(reads, engine, conn, setpoint, false, nullptr));
  // Ids have moved on by now, so the request is taken from the state. With a null index the class
  // Read is posted last and is therefore at the back.
  engine.answer(reads.states.at(setpoint).pending.back().request,
                values({attr(setpoint, 2, VariantValue::null(), 0x80340000u)}));
  frame();
  EXPECT_FALSE(entry().state.request_failed);
  engine.connection(1).state = state_reconnecting;
  frame();
  engine.connection(1).state = state_connected;
  frame();
  EXPECT_TRUE(reads.states.contains(setpoint));
}

TEST_F(Reads, ReadAgainWaitsForThePendingRequests) {
  open_variable({});
  EXPECT_FALSE(read_node(reads, engine, conn, setpoint, true, nullptr));  // the attributes are pending
  engine.answer(RequestId{2}, values(variable_attributes()));
  frame();
  // Once loaded, a plain request posts nothing; only the again flag, true two lines below, makes a
  // new Read.
  EXPECT_FALSE(read_node(reads, engine, conn, setpoint, false, nullptr));
  const std::size_t before = reads_posted().size();
  EXPECT_TRUE(read_node(reads, engine, conn, setpoint, true, nullptr));
  // The class came with the attributes just applied, so the null index does not bring the class
  // Read back.
  EXPECT_EQ(reads_posted().size(), before + 1);  // the class is known: attributes only
  EXPECT_EQ(reads_posted().back().attributes.size(), 13u);
}

TEST_F(Reads, ANewSessionDropsTheStatesAndTheServerSlot) {
  open_variable({});
  // The slot waits for a request of the old session, whose answer could not belong to the new one.
  reads.server_slot = ServerStatusSlot{RequestId{40}, {}};
  frame();
  // Passing another ConnId is all it takes to drop the states, the entries and the slot. The
  // attribute Read was still pending and goes too, so it cannot block the next read_node.
  EXPECT_TRUE(apply_read_results(reads, engine, ConnId{2}, engine.model));
  EXPECT_TRUE(reads.states.empty());
  EXPECT_TRUE(reads.entries->empty());
  EXPECT_FALSE(reads.server_slot.has_value());
  EXPECT_EQ(reads.conn, ConnId{2});
  // The page asks again and is answered on the new session.
  EXPECT_TRUE(read_node(reads, engine, ConnId{2}, setpoint, false, nullptr));
}

TEST_F(Reads, AnAnswerOfAnotherKindIsDroppedWithItsRequest) {
  open_variable({});
  engine.answer(RequestId{2}, references({}));  // not Read values
  EXPECT_TRUE(frame());
  // The request is taken off although its payload was of no use, so later frames do not look at it
  // again and a new read is not held back.
  EXPECT_TRUE(state().pending.empty());
  EXPECT_EQ(entry().state.state, NodeLoad::State::Reading);
}

TEST(OpcNodeReadAction, ReadsOnlyThroughALiveSessionAndAParsedNodeId) {
  FakeEngine engine;
  // The name "line1" and ConnId{4} have to agree in the engine, the session and the action, or the
  // call below that should succeed finds no session.
  engine.sessions["line1"] = ConnId{4};
  std::vector<LiveSession> sessions(1);
  sessions[0].conn = ConnId{4};
  sessions[0].profile_id = "line1";
  LiveConnection c;
  c.id = "line1";
  action::ReadNode a;
  a.connection = "line1";
  // "x" is not an identifier type of a NodeId, so the text does not parse and nothing is posted.
  a.node_text = "ns=2;x=1";
  EXPECT_FALSE(read_node_action(sessions, engine, &c, a));
  a.node_text = "ns=2;s=Line1.P101.Setpoint";
  EXPECT_FALSE(read_node_action(sessions, engine, nullptr, a));
  engine.is_running = false;
  EXPECT_FALSE(read_node_action(sessions, engine, &c, a));
  engine.is_running = true;
  EXPECT_TRUE(read_node_action(sessions, engine, &c, a));
  EXPECT_FALSE(read_node_action(sessions, engine, &c, a));  // the repeats of later frames
  // A single Browse shows that the refused calls above and the repeat posted nothing.
  ASSERT_EQ(engine.posted_of<cmd::BrowseReferences>().size(), 1u);
  EXPECT_EQ(engine.posted_of<cmd::BrowseReferences>()[0].conn, ConnId{4});

  // The frame step applies the answers and raises the session's generation once.
  const std::uint64_t before = sessions[0].generation;
  ReadValues klass;
  klass.values = {attr(setpoint, 2, scalar_of<W::Int32>(1))};
  // The answer names ConnId{4}, the connection of this session, not the one the fixture uses.
  engine.answer(RequestId{2}, klass, ConnId{4});
  apply_node_reads(sessions, engine);
  EXPECT_EQ(sessions[0].generation, before + 1);
  // Class 1 is Object: the common attributes 1 to 5 and 12, without the Value group of a Variable.
  EXPECT_EQ(engine.posted_of<cmd::Read>().back().attributes, (std::vector<AttributeId>{1, 2, 3, 4, 5, 12}));
  apply_node_reads(sessions, engine);
  EXPECT_EQ(sessions[0].generation, before + 1);
}

}  // namespace
}  // namespace opc::ui
