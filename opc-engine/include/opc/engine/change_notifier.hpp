#pragma once
// The change notifier: turns the shared state's change signals into at most one repaint request
// per 16 ms, the first change after a quiet period at once. Asio is in this header: engine
// sources and tests only.
#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "korv/engine/repaint_task.hpp"

namespace opc {

struct EngineShared;

inline constexpr std::chrono::milliseconds repaint_window{16};

// Runs on `io` until stopped (the engine stops it at shutdown).
std::shared_ptr<korv::RepaintTask> start_change_notifier(asio::io_context& io, std::shared_ptr<EngineShared> shared,
                                                         std::function<void()> repaint);

}  // namespace opc
