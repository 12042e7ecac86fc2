#pragma once
// What the dialog host hands every dialog it draws: the run (live or the built-in fixture), the
// saved connections and the engine of a live run, and the queues of actions and notices the
// dialogs fill this frame.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/ids.hpp"
#include "actions/ui_action.hpp"
#include "dialogs/dialog_notice.hpp"
#include "dialogs/trust/test_trust.hpp"

namespace opc {
class OpcEngineHandle;
struct EngineShared;
}  // namespace opc

namespace opc::ui {

struct ConnectionStore;

struct DialogContext {
  bool live = false;                  // a live run; false on the built-in fixture
  ConnectionStore* store = nullptr;   // the saved connections of a live run
  OpcEngineHandle* engine = nullptr;  // none while the engine is not up
  std::shared_ptr<EngineShared> shared;
  TestTrustRecords* tests = nullptr;  // the connection tests the editor started
  std::vector<OpcUiAction> actions;   // queued by the dialogs this frame
  std::vector<DialogNotice> notices;
};

}  // namespace opc::ui
