// The Call request: one method of one object, with the inputs converted before anything is sent.
#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

// Waits for the session, turns the inputs into stack variants in order, makes one stack_call and
// stores either a failure or a Called payload. The first input that does not convert ends the
// request with its error, so the server sees no call.
asio::awaitable<void> call_request(RequestContext context, cmd::Call command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  std::vector<ua::Variant> inputs;
  inputs.reserve(command.inputs.size());
  for (const auto& input : command.inputs) {
    auto variant = value_to_variant(input);
    if (!variant) {
      store_failure(context, variant.error());
      co_return;
    }
    inputs.push_back(std::move(*variant));
  }
  auto answer = co_await stack_call(*session->session, command.object, command.method, std::move(inputs));
  if (!answer) {
    store_failure(context, answer.error());
    co_return;
  }
  Called outcome;
  // The answer's own status and input results travel in the payload; only a missing answer becomes
  // a stored failure.
  outcome.status = answer->status;
  outcome.input_results = std::move(answer->input_results);
  outcome.outputs = std::move(answer->outputs);
  store_payload(context, std::move(outcome));
}

}  // namespace opc
