// The ReadMethodArguments request: the method's InputArguments and OutputArguments properties.
#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

// The Argument structures of a property's value; anything else in it is skipped.
std::vector<ArgumentInfo> argument_infos(const ua::DataValue& value) {
  std::vector<ArgumentInfo> out;
  // No value and a scalar both give an empty list, the same result as an empty array.
  if (!value.value || !value.value->is_array) return out;
  for (const auto& element : value.value->values) {
    const auto* object = std::get_if<ua::ExtensionObject>(&element);
    // Both steps yield null on a mismatch: an element that is no extension object, or one whose
    // body is not an Argument.
    const ua::Argument* argument = object ? object->as<ua::Argument>() : nullptr;
    if (argument == nullptr) continue;
    ArgumentInfo info;
    info.name = argument->name.str();
    info.data_type = from_stack(argument->data_type);
    info.value_rank = argument->value_rank;
    info.array_dimensions.assign(argument->array_dimensions.begin(), argument->array_dimensions.end());
    info.description = argument->description.text.str();
    out.push_back(std::move(info));
  }
  return out;
}

// Browses the method's children, then reads each of the two properties it finds by browse name,
// one Read apiece. Both lists are stored together at the end, so a failure on the second property
// also drops the inputs already read.
asio::awaitable<void> method_arguments_request(RequestContext context, cmd::ReadMethodArguments command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  ua::Session& stack = *session->session;
  auto children = co_await browse_children(stack, command.method);
  if (!children) {
    store_failure(context, children.error());
    co_return;
  }
  MethodArguments outcome;
  for (auto [target, list] : {std::pair{"InputArguments", &outcome.inputs}, std::pair{"OutputArguments", &outcome.outputs}}) {
    auto child = std::find_if(children->begin(), children->end(),
                              [&](const AddressNode& c) { return c.browse_name.name == target; });
    // A method without this property keeps an empty list for it; that is not a failure.
    if (child == children->end()) continue;
    ua::ReadRequest request;
    // A max_age of 0 asks the server for a fresh value instead of a cached one.
    request.max_age = 0;
    request.timestamps_to_return = ua::TimestampsToReturn::Neither;
    ua::ReadValueId id;
    id.node_id = to_stack_node_id(child->node_id);
    id.attribute_id = 13;
    request.nodes_to_read.push_back(std::move(id));
    auto response = co_await stack.read(std::move(request));
    if (!response) {
      store_failure(context, stack_error(response.error()));
      co_return;
    }
    if (response->results.empty()) continue;
    const ua::DataValue& value = response->results.back();
    // The top bit marks a Bad status: 0x80000000 fails the request, while an Uncertain 0x40000000
    // passes and its value is still used.
    if (value.status && (*value.status & 0x80000000u) != 0) {
      store_failure(context, {"reading " + std::string(target) + " failed", *value.status});
      co_return;
    }
    *list = argument_infos(value);
  }
  store_payload(context, std::move(outcome));
}

}  // namespace opc
