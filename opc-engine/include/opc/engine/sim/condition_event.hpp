#pragma once
// The event record the simulator hands to the stack for one alarm condition: the standard
// alarm event of its kind, answering the ConditionId and Comment clauses itself.
#include <cstdint>
#include <string>

#include "ua/server/event_record.hpp"

namespace opc::sim {

enum class AlarmKind : std::uint8_t;

class ConditionEvent final : public ua::server::EventRecord {
 public:
  ConditionEvent(AlarmKind kind, ua::server::StandardEvent body, std::string comment, ua::NodeId condition_id)
      : kind_(kind), body_(std::move(body)), comment_(std::move(comment)), condition_id_(std::move(condition_id)) {}

  ua::Variant value_by_path(std::uint32_t attribute, const ua::String& index_range,
                            std::span<const ua::QualifiedName> path) const override;
  // ConditionType with the NodeId attribute and no path: the ConditionId; ConditionType with
  // the Value of "Comment": the row's comment with an empty locale; the rest: the body.
  ua::Variant select_field(const ua::SimpleAttributeOperand& clause) const override;
  ua::DateTime event_time() const override { return body_.event_time(); }
  ua::NodeId event_type() const override { return body_.event_type(); }

  AlarmKind kind() const { return kind_; }
  const ua::server::StandardEvent& body() const { return body_; }
  const ua::NodeId& condition_id() const { return condition_id_; }

 private:
  AlarmKind kind_;
  ua::server::StandardEvent body_;
  std::string comment_;
  ua::NodeId condition_id_;
};

}  // namespace opc::sim
