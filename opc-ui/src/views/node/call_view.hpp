#pragma once
// The method call view: the method's arguments read through the call flow, the typed inputs
// parsed every frame, the Call under the connection's guards (handed to the confirmation when
// the connection asks for one), the result and the outputs; as a model and its draw.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "views/node/write_call_state.hpp"
#include "model/model.hpp"
#include "views/node/arg_editors.hpp"

namespace opc::ui {

struct CallViewArgs {
  std::string connection;
  NodeId object;
  NodeId method;
  std::optional<std::string> object_name;
  std::optional<std::string> method_name;
};

// The key's method target: null when neither read nor queued; queues it then.
const MethodTarget* method_arguments_lookup(const WriteCallState& state, const TargetKey& key);
void request_method_arguments(WriteCallState& state, const TargetKey& key);
// The key's call form, made when missing.
CallForm& method_call_state(WriteCallState& state, const TargetKey& key);
// Records a call for the flow to post: the names replaced, the pending call replaced by this
// one, calling set. The confirmation dialog calls it when the user confirms.
void queue_method_call(WriteCallState& state, const TargetKey& key, NodeId object, std::vector<VariantValue> inputs,
                       std::string method_name, std::string connection_name);

// The given name, else the session's display name of the node, else its NodeId text.
std::string node_display_name(const LiveConnection& connection, const NodeId& node,
                              const std::optional<std::string>& given);
// "false" for a Boolean scalar, "0" for another number, "" for a String, an array or an input
// that is not edited.
std::vector<std::string> default_input_texts(const std::vector<ArgumentEntry>& inputs);
// "Double", "Int32[]", or the DataType's NodeId text for an input that is not edited.
std::string argument_type_text(const ArgumentEntry& input);
std::string argument_type_text(const MethodArgument& argument);

struct ParsedInputs {
  std::vector<std::expected<VariantValue, std::string>> results;  // one per input with a text
  std::vector<VariantValue> values;                               // the parsed ones, in order
  bool valid = true;
};
ParsedInputs parse_call_inputs(const std::vector<ArgumentEntry>& inputs, const std::vector<std::string>& texts);

// The call bar's note: why the method cannot be called, or that a live plant asks first.
std::string call_bar_note(const MethodDescription& method, const LiveConnection& connection);
bool method_callable(const MethodDescription& method);

enum class CallRequestOutcome : std::uint8_t { Dropped = 0, Confirming = 1, Queued = 2 };
// A press of "Call": dropped unless the inputs are valid, the method callable and no call in
// flight; a live plant or a connection that confirms writes gets a PendingCallConfirmation
// (replacing the one before) and nothing is sent; otherwise the call is queued.
CallRequestOutcome request_method_call(WriteCallState& state, const LiveConnection& connection,
                                       const CallViewArgs& args, const MethodTargetReady& method,
                                       const ParsedInputs& inputs, const std::string& method_name);

// The result line's texts: the StatusCode (or the error, or "not called") and the
// InputArgumentResults; `good` when the StatusCode is Good.
struct CallResultText {
  std::string status;
  std::vector<std::string> input_results;
  bool good = false;
};
CallResultText call_result_text(const CallResult& result);
// An output value as the outputs grid shows it: "true", a scalar's text ("Bad_NodeIdUnknown" for
// a StatusCode), "null", "Double[3]".
std::string output_value_text(const VariantValue& value);

// Draws the view for one frame (nothing without the connection in the model).
void method_call_view(WriteCallState& state, const LiveModel& model, const CallViewArgs& args);

}  // namespace opc::ui
