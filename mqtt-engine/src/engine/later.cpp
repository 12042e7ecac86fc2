// Recording commands: their work arrives with the recorder; until then they are dropped with
// a debug line.
#include "engine/engine_state.hpp"
#include "korv/log.hpp"

namespace mqtt::engine {
namespace {

asio::awaitable<void> dropped(std::string_view what) {
  korv::log_debug("mqtt::engine", "command not handled yet, dropped", {{"command", what}});
  co_return;
}

}  // namespace

asio::awaitable<void> handle(EngineState&, cmd::StartRecording&) { return dropped("StartRecording"); }
asio::awaitable<void> handle(EngineState&, cmd::StopRecording&) { return dropped("StopRecording"); }
// The command loop ends at Shutdown before handling it.
asio::awaitable<void> handle(EngineState&, cmd::Shutdown&) { co_return; }

}  // namespace mqtt::engine
