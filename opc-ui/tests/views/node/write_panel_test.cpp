// The write panel's decision table in its order, the array flag by ValueRank and value, the
// editor type by DataType or value, and the notices' texts.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "views/node/write_panel.hpp"

namespace opc::ui {
namespace {

using namespace testing;
using P = WritePanelState;

// Builds a target whose attributes have already been read. In both access masks 1 is CurrentRead
// and 2 is CurrentWrite, so 3 is writable and 1 is not. Rank -1 is a scalar, 1 a one-dimensional
// array, 2 a matrix and -2 any shape. An empty type stands for a DataType that is not known.
WriteTarget ready(std::uint8_t access, std::uint8_t user, std::int32_t rank, std::optional<NodeId> type) {
  WriteAttributes a;
  a.access_level = access;
  a.user_access_level = user;
  a.value_rank = rank;
  a.data_type = std::move(type);
  return WriteTargetReady{a};
}

TEST(OpcNodeWritePanel, DecisionTableInItsOrder) {
  const VariantValue number = scalar_of<W::Double>(42.0);
  // Element type 6 is Int32, the same id the array rows give as DataType i=6.
  const VariantValue ints = VariantValue::array(VariantArray{6, std::vector<W>{W::make<W::Int32>(1)}, std::nullopt});
  const VariantValue null = VariantValue::null();
  const WriteTarget pending = WriteTargetPending{};
  const WriteTarget failed = TargetFailed{"Bad_Timeout"};
  // Shared by the read-only and the live plant rows, so only the guard can account for their
  // different states.
  const WriteTarget double_rw = ready(3, 3, -1, NodeId::numeric(0, 11));
  // A row names its target in one of two ways: `target` points at a shared one above, or stays
  // null and `owned` holds the row's own.
  struct Case {
    const char* name;
    WriteGuard guard;
    const WriteTarget* target;
    WriteTarget owned;
    const VariantValue* current;
    P state;
    std::string text;
    // Compared for Editable rows only; in the other rows this and `array` are filler.
    ScalarKind type;
    bool array;
  };
  // The DataType decides the editor before the value does: i=6 with a Double value still gives
  // Int32. The value steps in where the DataType has no editor, so i=13 with 42.0 is edited as
  // Double, and with a null value not at all. Likewise the value settles the array flag only when
  // the rank leaves it open, as -2 does.
  const Case cases[] = {
      {"read-only first", WriteGuard::ReadOnly, &double_rw, {}, &number, P::Hidden,
       "Line 1 bench is read-only. Writes and method calls are hidden for this connection. Change it under Edit "
       "connection \u203a Safety.", ScalarKind::Double, false},
      {"not requested", WriteGuard::None, nullptr, {}, &number, P::Reading, "Reading AccessLevel and DataType\u2026", ScalarKind::Double, false},
      {"pending", WriteGuard::None, &pending, {}, &number, P::Reading, "Reading AccessLevel and DataType\u2026", ScalarKind::Double, false},
      {"failed", WriteGuard::None, &failed, {}, &number, P::Unreadable, "Cannot tell whether this node is writable. Bad_Timeout",
       ScalarKind::Double, false},
      {"AccessLevel", WriteGuard::None, nullptr, ready(1, 3, -1, NodeId::numeric(0, 11)), &number, P::NotWritable,
       "Not writable. The node's AccessLevel lacks CurrentWrite. The server would answer Bad_NotWritable.",
       ScalarKind::Double, false},
      {"UserAccessLevel", WriteGuard::None, nullptr, ready(3, 1, -1, NodeId::numeric(0, 11)), &number, P::NotForUser,
       "Not for this user. The node is writable, but UserAccessLevel for Anonymous lacks CurrentWrite. The server "
       "would answer Bad_UserAccessDenied.", ScalarKind::Double, false},
      {"matrix", WriteGuard::None, nullptr, ready(3, 3, 2, NodeId::numeric(0, 11)), &number, P::NotEdited,
       "Not edited here. ValueRank 2 (a matrix) is not edited here yet.", ScalarKind::Double, false},
      {"DateTime with a Double value", WriteGuard::None, nullptr, ready(3, 3, -1, NodeId::numeric(0, 13)), &number, P::Editable, "",
       ScalarKind::Double, false},
      {"DateTime without a value", WriteGuard::None, nullptr, ready(3, 3, -1, NodeId::numeric(0, 13)), &null, P::NotEdited,
       "Not edited here. DataType i=13 is not edited here yet.", ScalarKind::Double, false},
      {"no DataType", WriteGuard::None, nullptr, ready(3, 3, -1, std::nullopt), &null, P::NotEdited,
       "Not edited here. The node's DataType is not known.", ScalarKind::Double, false},
      {"Int32 array", WriteGuard::None, nullptr, ready(3, 3, 1, NodeId::numeric(0, 6)), &ints, P::Editable, "", ScalarKind::Int32, true},
      {"ValueRank -2 by an array value", WriteGuard::None, nullptr, ready(3, 3, -2, NodeId::numeric(0, 6)), &ints, P::Editable, "",
       ScalarKind::Int32, true},
      {"ValueRank -2 by a scalar value", WriteGuard::None, nullptr, ready(3, 3, -2, NodeId::numeric(0, 6)), &number, P::Editable, "",
       ScalarKind::Int32, false},
      {"live plant still edits", WriteGuard::LivePlant, &double_rw, {}, &number, P::Editable, "", ScalarKind::Double, false},
  };
  for (const Case& c : cases) {
    // A null `target` is passed on as null only in a Reading row, where it means the attributes
    // were not requested; elsewhere it selects `owned`. The pending row is Reading too, but its
    // pointer is set and goes through unchanged.
    const WriteTarget* target = c.target != nullptr ? c.target : (c.state == P::Reading ? nullptr : &c.owned);
    const WriteDecision d = write_panel_decision(WritePanelInput{c.guard, "Line 1 bench", "Anonymous", target, c.current});
    EXPECT_EQ(d.state, c.state) << c.name;
    EXPECT_EQ(notice_text(d.notice), c.text) << c.name;
    // Type, array flag and note are checked only where there is an editor to show them.
    if (c.state == P::Editable) {
      EXPECT_EQ(d.type, c.type) << c.name;
      EXPECT_EQ(d.array, c.array) << c.name;
      EXPECT_EQ(d.note, c.array ? "array \u00b7 IndexRange" : "WriteValue \u00b7 AttributeId 13") << c.name;
    }
  }
}

}  // namespace
}  // namespace opc::ui
