#pragma once
// The write panel's decision: whether a Variable's Value may be written from here, in the fixed
// order safety, AccessLevel, UserAccessLevel, ValueRank and DataType; the notice that says why
// not; and, when it may, the editor's type and array flag.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "opc/ui/app/write_call/write_call_state.hpp"
#include "opc/ui/views/node/arg_editors.hpp"
#include "opc/ui/views/node/notices.hpp"

namespace opc::ui {

enum class WritePanelState : std::uint8_t {
  Hidden = 0, Reading = 1, Unreadable = 2, NotWritable = 3, NotForUser = 4, NotEdited = 5, Editable = 6,
};

struct WriteDecision {
  WritePanelState state = WritePanelState::Reading;
  ScalarKind type = ScalarKind::Double;  // Editable
  bool array = false;                    // Editable
  std::optional<std::string> note;       // the section bar's note
  ViewNotice notice;                     // every state but Editable
};

struct WritePanelInput {
  std::uint8_t guard = 0;            // 0 none, 1 live plant, 2 read-only
  std::string_view connection_name;
  std::string_view login;            // "Anonymous", "User NAME" or "X.509 PATH"
  const WriteTarget* target = nullptr;  // none: not requested yet
  const VariantValue* current = nullptr;
};

WriteDecision write_panel_decision(const WritePanelInput& input);

}  // namespace opc::ui
