// The condition event's answers to the event filters' select clauses.
#include "opc/engine/sim/condition_event.hpp"

namespace opc::sim {

namespace {
const ua::NodeId condition_type = ua::NodeId::numeric(2782);
constexpr std::uint32_t node_id_attribute = 1;
constexpr std::uint32_t value_attribute = 13;
}  // namespace

ua::Variant ConditionEvent::value_by_path(std::uint32_t attribute, const ua::String& index_range,
                                          std::span<const ua::QualifiedName> path) const {
  return body_.value_by_path(attribute, index_range, path);
}

ua::Variant ConditionEvent::select_field(const ua::SimpleAttributeOperand& clause) const {
  if (clause.type_definition_id == condition_type) {
    const auto& path = clause.browse_path;
    if (clause.attribute_id == node_id_attribute && path.empty())
      return ua::Variant(ua::BuiltinType::NodeId, condition_id_);
    if (clause.attribute_id == value_attribute && path.size() == 1 && path[0].namespace_index == 0 &&
        path[0].name.str() == "Comment")
      return ua::Variant(ua::BuiltinType::LocalizedText, ua::LocalizedText{ua::String(""), ua::String(comment_)});
  }
  return body_.select_field(clause);
}

}  // namespace opc::sim
