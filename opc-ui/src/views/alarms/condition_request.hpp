#pragma once
// What an Acknowledge or Confirm press of the condition inspector asks for: the condition, the
// EventId it quotes, the trimmed comment and the names the prompt shows.
#include <string>

#include "opc/nodeid/node_id.hpp"

namespace opc::ui {

struct ConditionMethodRequest {
  std::string conn;
  ByteString event_id;
  std::string comment;
  std::string source_name;
  std::string message;
  std::string name;  // the condition name, or the source name when it has none
  NodeId condition;
  bool confirm = false;  // false: Acknowledge (i=9111), true: Confirm (i=9113)
  friend bool operator==(const ConditionMethodRequest&, const ConditionMethodRequest&) = default;
};

}  // namespace opc::ui
