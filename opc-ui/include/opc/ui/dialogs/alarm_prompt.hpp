#pragma once
// The Acknowledge or Confirm prompt shown before a condition method on a live plant: the call it
// carries, the connection's badge and the source name typed so far.
#include <string>

#include "opc/ui/views/alarms/condition_request.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

struct AlarmPrompt {
  ConditionMethodRequest call;  // sent as it stands once the typed source name matches
  std::string connection_name;
  std::string initials;
  std::string typed;           // empty at opening
  vantry::Color color;         // the connection's colour
  bool focus_pending = true;   // the first frame focuses the typing field
};

}  // namespace opc::ui
