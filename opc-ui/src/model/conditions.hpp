#pragma once
// Acknowledge and Confirm of an alarm condition on a live connection: posted and recorded as
// pending, or refused with the notice that says why.
#include "actions/dispatch.hpp"

namespace opc::ui {

// A read-only connection hides acknowledgements, so nothing is sent there either.
void send_condition_method(ActionContext& ctx, const ConditionMethodRequest& request);

}  // namespace opc::ui
