// The BrowseReferences request: every reference of a node in both directions, each type named
// by its BrowseName, read once per distinct type.
#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

// Browses a node's references in both directions and gives each one a readable type name.
// reference_info first fills the name with the type's id as text; references_request then reads
// the BrowseName of each distinct type, and name_reference_types overwrites the text where a name
// came back. The lists of types, read pairs and names run in parallel, so their order must not
// change between these steps.
ReferenceInfo reference_info(const ua::ReferenceDescription& reference) {
  const AddressNode target = address_node(reference);
  ReferenceInfo out;
  out.reference_type = from_stack(reference.reference_type_id);
  out.reference_type_name = node_id_text(out.reference_type);
  out.is_forward = reference.is_forward;
  out.target = target.node_id;
  out.browse_name = target.browse_name;
  out.display_name = target.display_name;
  out.node_class = target.node_class;
  out.type_definition = target.type_definition;
  return out;
}

void name_reference_types(std::vector<ReferenceInfo>& references, const std::vector<NodeId>& types,
                          const std::vector<DataValue>& names) {
  // The shorter list sets the bound, so a short answer leaves the remaining types with their id
  // text.
  for (std::size_t i = 0; i < std::min(types.size(), names.size()); ++i) {
    const VariantValue* value = names[i].value ? &*names[i].value : nullptr;
    const WireValue* scalar = value ? value->as_scalar() : nullptr;
    const auto* name = scalar ? scalar->get_if<WireValue::QualifiedName>() : nullptr;
    // A missing value, a value of another type or a null name keeps the id text.
    if (name == nullptr || !name->name) continue;
    for (auto& r : references)
      if (r.reference_type == types[i]) r.reference_type_name = *name->name;
  }
}

asio::awaitable<void> references_request(RequestContext context, cmd::BrowseReferences command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  ua::Session& stack = *session->session;
  auto found = co_await browse_all(stack, command.node, all_references, ua::BrowseDirection::Both);
  if (!found) {
    store_failure(context, found.error());
    co_return;
  }
  ReferenceList outcome;
  outcome.references.reserve(found->size());
  for (const auto& r : *found) outcome.references.push_back(reference_info(r));
  std::vector<NodeId> types;
  std::vector<ReadPair> pairs;
  // Types are kept in the order first seen: references of types A, B, A, B, B give two pairs, A
  // then B.
  for (const auto& r : outcome.references)
    if (std::find(types.begin(), types.end(), r.reference_type) == types.end()) {
      types.push_back(r.reference_type);
      pairs.emplace_back(r.reference_type, AttributeId{3});
    }
  // A failed read does not fail the request; the references are stored with id text for names.
  if (auto names = co_await stack_read(stack, pairs)) name_reference_types(outcome.references, types, *names);
  outcome.node = std::move(command.node);
  store_payload(context, std::move(outcome));
}

}  // namespace opc
