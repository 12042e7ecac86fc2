// The change notifier over korv-core's repaint task.
#include "opc/engine/change_notifier.hpp"

#include "opc/engine/shared.hpp"

namespace opc {

std::shared_ptr<korv::RepaintTask> start_change_notifier(asio::io_context& io, std::shared_ptr<EngineShared> shared,
                                                         std::function<void()> repaint) {
  // The signal lives in the shared state; the task keeps the state alive through it.
  std::shared_ptr<korv::ChangeSignal> signal(shared, &shared->state.change);
  return korv::RepaintTask::start(io, std::move(signal), repaint_window, std::move(repaint));
}

}  // namespace opc
