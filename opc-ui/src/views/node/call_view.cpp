// The method call view's model: the argument read, the call form, the parsed inputs, the
// guards of a press and the result texts.
#include "views/node/call_view.hpp"

#include <fmt/format.h>

#include "model/text/login_text.hpp"
#include "opc/codec/status_codes.hpp"
#include "model/text/value_status.hpp"
#include "views/node/summary.hpp"
#include "views/node/write_panel.hpp"

namespace opc::ui {

// Carries a method call from its argument read to its result text, with the state kept in
// WriteCallState under a connection and method key. The arguments are requested first; their
// entries then give the default texts, which parse_call_inputs turns into values or error
// sentences. request_method_call checks those results and the form, then either queues the call or
// leaves a pending confirmation. Queuing only records the call in the form; nothing here sends it.
const MethodTarget* method_arguments_lookup(const WriteCallState& state, const TargetKey& key) {
  // Static, so that a pointer to it stays valid after the function returns.
  static const MethodTarget queued = MethodTargetPending{};
  return target_lookup(state.method_targets, state.method_target_requests, key, queued);
}

void request_method_arguments(WriteCallState& state, const TargetKey& key) {
  // A key already waiting is found by the lookup, so repeated requests do not pile up.
  if (method_arguments_lookup(state, key) == nullptr) state.method_target_requests.push_back(key);
}

CallForm& method_call_state(WriteCallState& state, const TargetKey& key) { return state.call_forms[key]; }

void queue_method_call(WriteCallState& state, const TargetKey& key, NodeId object, std::vector<VariantValue> inputs,
                       std::string method_name, std::string connection_name) {
  CallForm& form = method_call_state(state, key);
  form.method_name = std::move(method_name);
  form.connection_name = std::move(connection_name);
  form.queued = CallRequest{std::move(object), std::move(inputs)};
  // From here request_method_call drops further presses for this key.
  form.calling = true;
}

std::string node_display_name(const LiveConnection& connection, const NodeId& node,
                              const std::optional<std::string>& given) {
  if (given) return *given;
  if (connection.node_index) {
    // An empty label counts as no name and falls through to the NodeId text.
    if (auto it = connection.node_index->nodes.find(node); it != connection.node_index->nodes.end() && !it->second.label.empty())
      return it->second.label;
  }
  return node_id_index_text(node);
}

std::vector<std::string> default_input_texts(const std::vector<ArgumentEntry>& inputs) {
  std::vector<std::string> out;
  for (const ArgumentEntry& input : inputs) {
    // The numeric and Boolean defaults parse as they stand, but parse_array_input refuses an empty
    // text, so a form with an array input starts out invalid until something is typed.
    if (!input.kind || input.kind->array || input.kind->kind == WireValue::String) out.emplace_back();
    else out.emplace_back(input.kind->kind == WireValue::Boolean ? "false" : "0");
  }
  return out;
}

std::string argument_type_text(const ArgumentEntry& input) {
  if (!input.kind) return node_id_index_text(input.argument.data_type);
  const std::string name(scalar_type_name(static_cast<ScalarKind>(input.kind->kind)));
  return input.kind->array ? name + "[]" : name;
}

std::string argument_type_text(const MethodArgument& argument) {
  return argument_type_text(ArgumentEntry{argument, data_type_value_rank_text(argument.data_type, argument.value_rank)});
}

ParsedInputs parse_call_inputs(const std::vector<ArgumentEntry>& inputs, const std::vector<std::string>& texts) {
  ParsedInputs out;
  const std::size_t n = std::min(inputs.size(), texts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ArgumentEntry& input = inputs[i];
    if (!input.kind) {
      out.results.emplace_back(std::unexpected(input.kind.error()));
      continue;
    }
    // The wire kind and ScalarKind share their numbering, and the array's element type is one
    // higher: a Double is 10 here and 11 there.
    const auto kind = static_cast<ScalarKind>(input.kind->kind);
    if (input.kind->array) {
      auto values = parse_array_input(kind, texts[i]);
      if (!values) out.results.emplace_back(std::unexpected(values.error()));
      else
        out.results.emplace_back(VariantValue::array(
            VariantArray{static_cast<std::uint8_t>(input.kind->kind + 1), std::move(*values), std::nullopt}));
    } else {
      auto value = parse_scalar_input(kind, texts[i]);
      if (!value) out.results.emplace_back(std::unexpected(value.error()));
      else out.results.emplace_back(VariantValue::scalar(std::move(*value)));
    }
  }
  // A failed input is left out of the values, which shifts the later ones: with the second of
  // three inputs bad, the values hold two entries. They match the method's arguments only while
  // valid is true.
  for (const auto& r : out.results) {
    if (r) out.values.push_back(*r);
    else out.valid = false;
  }
  // Inputs without a text got no result above, so the loop cannot notice them. Surplus texts are
  // ignored.
  if (texts.size() < inputs.size()) out.valid = false;
  return out;
}

bool method_callable(const MethodDescription& method) { return method.executable && method.user_executable; }

std::string call_bar_note(const MethodDescription& method, const LiveConnection& connection) {
  if (!method.executable) return "The method is not executable on this server.";
  if (!method.user_executable)
    return "UserExecutable is false for " + login_text(connection.login_kind, connection.login_text) +
           ": the server would refuse the call.";
  // Reached only for a method that can be called, so a refusal takes precedence over this note.
  if (connection.write_guard == WriteGuard::LivePlant)
    return connection.name + " is a live plant: the call asks for the method name first.";
  return {};
}

CallRequestOutcome request_method_call(WriteCallState& state, const LiveConnection& connection,
                                       const CallViewArgs& args, const MethodTargetReady& method,
                                       const ParsedInputs& inputs, const std::string& method_name) {
  const TargetKey key{args.connection, args.method};
  CallForm& form = method_call_state(state, key);
  // Any one of the three marks a call still under way, so a form carries at most one at a time.
  const bool in_flight = form.calling || form.in_flight.has_value() || form.queued.has_value();
  if (!inputs.valid || !method_callable(method.described) || in_flight) return CallRequestOutcome::Dropped;
  if (connection.write_guard == WriteGuard::LivePlant || connection.confirm_writes) {
    // The confirmation dialog takes it from here; nothing is sent until the user confirms.
    state.pending_call = PendingCallConfirmation{args.connection, args.method, CallConfirmState::Waiting, args.object};
    return CallRequestOutcome::Confirming;
  }
  queue_method_call(state, key, args.object, inputs.values, method_name, connection.name);
  return CallRequestOutcome::Queued;
}

CallResultText call_result_text(const CallResult& result) {
  CallResultText out;
  if (result.status) {
    // The top two bits of a StatusCode hold its severity, and both are clear below this bound:
    // 0x00000000 is good, 0x40000000 (uncertain) and 0x80000000 (bad) are not.
    out.good = *result.status < 0x40000000u;
    out.status = status_code_text(*result.status) + fmt::format(" 0x{:08X}", *result.status);
  } else {
    out.status = result.message.value_or("not called");
  }
  for (std::uint32_t code : result.input_results) out.input_results.push_back(status_code_text(code));
  return out;
}

std::string output_value_text(const VariantValue& value) {
  if (value.is_null()) return "null";
  if (const WireValue* s = value.as_scalar()) return shown_variant_text(*s);
  if (const VariantArray* a = value.as_array()) {
    // An array without values is shown with length 0, as in "Double[0]".
    return fmt::format("{}[{}]", builtin_type_name(a->element_type), a->values ? a->values->size() : 0);
  }
  return "null";
}

}  // namespace opc::ui
