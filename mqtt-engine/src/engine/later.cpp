// The Shutdown command: the command loop ends at it before handling it, so its handler does
// nothing.
#include "engine/engine_state.hpp"

namespace mqtt::engine {

asio::awaitable<void> handle(EngineState&, cmd::Shutdown&) { co_return; }

}  // namespace mqtt::engine
