#pragma once
// The Acknowledge or Confirm prompt shown before a condition method on a live plant: the call it
// carries, the connection's badge and the source name typed so far.
#include <string>

#include "views/alarms/condition_request.hpp"
#include "vantry/theme.hpp"

#include <string_view>

#include "actions/ui_action.hpp"

namespace opc::ui {

struct AlarmPrompt {
  ConditionMethodRequest call;  // sent as it stands once the typed source name matches
  std::string connection_name;
  std::string initials;
  std::string typed;           // empty at opening
  vantry::Color color;         // the connection's colour
  bool focus_pending = true;   // the first frame focuses the typing field
};

struct DialogContext;

// "Acknowledge" or "Confirm".
std::string_view alarm_verb(const ConditionMethodRequest& call);
// "{verb} {condition} on {connection}?"
std::string alarm_prompt_title(const AlarmPrompt& prompt);
// "{verb} i=9111 · EventId 0aff01"
std::string alarm_sends_text(const ConditionMethodRequest& call);
// The comment in double quotes, or "none".
std::string alarm_comment_text(std::string_view comment);
// The typed text, trimmed, equals the source name exactly.
bool alarm_prompt_ready(const AlarmPrompt& prompt);
// The ConditionMethod action in its send form.
OpcUiAction alarm_send_action(const AlarmPrompt& prompt);
bool alarm_prompt_frame(AlarmPrompt& prompt, DialogContext& context);

}  // namespace opc::ui
