// Call through the stack: one method of one object, its status, input results and outputs.
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

asio::awaitable<std::expected<CallAnswer, EngineError>> stack_call(ua::Session& session, const NodeId& object,
                                                                   const NodeId& method,
                                                                   std::vector<ua::Variant> inputs) {
  ua::CallRequest request;
  ua::CallMethodRequest call;
  call.object_id = to_stack_node_id(object);
  call.method_id = to_stack_node_id(method);
  // No inputs go out as a null array, not an empty one.
  if (inputs.empty()) call.input_arguments = ua::Array<ua::Variant>::null_array();
  else call.input_arguments = ua::Array<ua::Variant>(std::move(inputs));
  request.methods_to_call.push_back(std::move(call));
  auto response = co_await session.call_methods(std::move(request));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  if (response->results.empty())
    co_return std::unexpected(EngineError{"Bad_UnknownResponse: the Call response holds no result", 0x80090000});
  const ua::CallMethodResult& result = response->results.front();
  CallAnswer answer;
  answer.status = result.status_code;
  answer.input_results.assign(result.input_argument_results.begin(), result.input_argument_results.end());
  auto lock = session.decoding_context().read_lock();
  answer.outputs.reserve(result.output_arguments.size());
  for (const auto& v : result.output_arguments) answer.outputs.push_back(from_stack(v));
  co_return answer;
}

}  // namespace opc
