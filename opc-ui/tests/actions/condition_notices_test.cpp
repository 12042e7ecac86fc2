// Condition call answers as notices: the table of methods and outcomes, and the pending list
// that keeps the unanswered calls in order.
#include <gtest/gtest.h>

#include "engine_fake.hpp"
#include "actions/conditions.hpp"
#include "model/flows.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using testing::FakeEngine;

// Builds the answer a condition method call gets, with only the status set. A status of 0 is Good
// in OPC UA.
std::shared_ptr<const RequestPayload> answered(std::uint32_t status) {
  auto r = std::make_shared<ConditionMethodResult>();
  r->status = status;
  return r;
}

// Each row posts one outcome to a fake engine and checks the title, icon, text and glyph of the
// resulting notice. An Uncertain status counts as refused, just like a Bad one: 0x40FE1234 has no
// known name, so its text shows the code with the low 16 bits cleared, 0x40FE0000, followed by the
// full code.
TEST(OpcFrontendConditions, NoticeTable) {
  const std::string warn("alert-triangle");
  const std::string done("check-check");
  const std::string refresh("refresh-cw");
  const std::string info("info");
  const struct {
    const char* label;
    const char* method;
    std::optional<std::uint32_t> status;  // none: the engine failed the call
    // Answers with a payload that is not a ConditionMethodResult; the row's status is then not
    // sent, but it must be set or the row would count as a failed call.
    bool other_payload;
    FrontEndNotice want;
  } cases[] = {
      {"", "Acknowledge", 0, false, {"Acknowledged", "Good", done}},
      {"Tank level high", "Confirm", 0, false, {"Confirmed", "Tank level high \xC2\xB7 Good", done}},
      {"Tank level high", "ConditionRefresh", 0, false,
       {"ConditionRefresh", "RefreshStart, the retained conditions, RefreshEnd", refresh}},
      {"", "Acknowledge", 0x80CF0000u, false,
       {"Acknowledge refused", "Bad_ConditionBranchAlreadyAcked 0x80CF0000. The row is refreshing; try again.", warn}},
      {"T", "Confirm", 0x80AB0000u, false, {"Confirm refused", "T \xC2\xB7 Bad_InvalidArgument 0x80AB0000.", warn}},
      {"", "Acknowledge", 0x40FE1234u, false, {"Acknowledge refused", "Uncertain_0x40FE0000 0x40FE1234.", warn}},
      {"Pump", "Acknowledge", std::nullopt, false, {"Acknowledge failed", "Pump \xC2\xB7 the session closed", warn}},
      {"", "Confirm", 0, true, {"Confirm", "Done", info}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want.text);
    // A fresh engine per row lets every row reuse request 7 without seeing an earlier row's
    // result.
    FakeEngine e;
    const PendingCondition call{c.label, c.method, RequestId{7}};
    // The missing status is tested first because the last branch dereferences it.
    if (!c.status) e.fail(call.request, "the session closed");
    else if (c.other_payload) e.answer(call.request, std::make_shared<Browsed>());
    else e.answer(call.request, answered(*c.status));
    const FrontEndNotice got = condition_notice(call, e.model.results.at(call.request));
    EXPECT_EQ(got.title, c.want.title);
    EXPECT_EQ(got.icon, c.want.icon);
    // The toast draws the notice's own glyph: a success never turns into the warning triangle.
    const std::string glyph = notice_glyph(got.icon);
    const std::string want_glyph = c.want.icon == done      ? std::string(vantry::icon_glyph("check-check").view())
                                   : c.want.icon == refresh ? std::string(vantry::icon_glyph("refresh-cw").view())
                                   : c.want.icon == info    ? std::string(vantry::icon_glyph("info").view())
                                                            : std::string(vantry::icon_glyph("alert-triangle").view());
    EXPECT_EQ(glyph, want_glyph) << got.icon;
    // Answered calls must match the text exactly. A failed call is checked only for its label
    // prefix and the engine's reason, and that prefix is fixed to "Pump", so another failed row
    // needs the same label.
    if (c.status) {
      EXPECT_EQ(got.text, c.want.text);
    } else {
      EXPECT_TRUE(got.text.starts_with("Pump \xC2\xB7 ")) << got.text;
      EXPECT_NE(got.text.find("the session closed"), std::string::npos) << got.text;
    }
  }
}

TEST(OpcFrontendConditions, UnansweredCallsStayInOrder) {
  FakeEngine e;
  SessionDrive d;
  d.conditions = {{"a", "Acknowledge", RequestId{1}}, {"b", "Confirm", RequestId{2}}, {"c", "Acknowledge", RequestId{3}}};
  // Only the middle call is answered, so taking it out must leave "a" ahead of "c".
  e.answer(RequestId{2}, answered(0));
  condition_outcomes_step(d, e.model);
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_EQ(d.notices[0].title, "Confirmed");
  ASSERT_EQ(d.conditions.size(), 2u);
  EXPECT_EQ(d.conditions[0].label, "a");
  EXPECT_EQ(d.conditions[1].label, "c");
  // Answered in reverse, 3 before 1, so that the notices' order can only come from the pending
  // list.
  e.answer(RequestId{3}, answered(0));
  e.answer(RequestId{1}, answered(0));
  condition_outcomes_step(d, e.model);
  EXPECT_TRUE(d.conditions.empty());
  // One notice from the first step and two from this one: "b" has left the list and is not
  // announced twice.
  ASSERT_EQ(d.notices.size(), 3u);
  EXPECT_EQ(d.notices[1].text, "a \xC2\xB7 Good");  // request order, not answer order
  EXPECT_EQ(d.notices[2].text, "c \xC2\xB7 Good");
}

}  // namespace
}  // namespace opc::ui
