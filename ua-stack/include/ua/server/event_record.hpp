#pragma once
// What the server's event items read an event through, the standard event structures of the
// condition types with their fields by browse name, and the event notification by which
// managers and tasks raise events.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ua/types/generated.hpp"

namespace ua::server {

class TypeTree;

// An event as the stack reads it while it evaluates an item's filter, in slot order.
class EventRecord {
 public:
  virtual ~EventRecord() = default;
  // The value at a browse path relative to the event; an empty path gives an empty value.
  virtual Variant value_by_path(std::uint32_t attribute, const String& index_range,
                                std::span<const QualifiedName> path) const = 0;
  // The value of one select clause (empty when the event holds no such field).
  virtual Variant select_field(const SimpleAttributeOperand& clause) const = 0;
  virtual DateTime event_time() const = 0;
  virtual NodeId event_type() const = 0;
};

// The standard event types of which the stack keeps structures.
namespace event_types {
inline const NodeId base = NodeId::numeric(2041);
inline const NodeId system = NodeId::numeric(2130);
inline const NodeId refresh_start = NodeId::numeric(2787);
inline const NodeId refresh_end = NodeId::numeric(2788);
inline const NodeId condition = NodeId::numeric(2782);
inline const NodeId acknowledgeable_condition = NodeId::numeric(2881);
inline const NodeId alarm_condition = NodeId::numeric(2915);
inline const NodeId limit_alarm = NodeId::numeric(2955);
inline const NodeId exclusive_limit_alarm = NodeId::numeric(9341);
inline const NodeId exclusive_level_alarm = NodeId::numeric(9482);
inline const NodeId discrete_alarm = NodeId::numeric(10523);
inline const NodeId off_normal_alarm = NodeId::numeric(10637);
}  // namespace event_types

// Whether the stack keeps a structure of `type`.
bool is_standard_event_type(const NodeId& type);
// Whether an event of `type` (or, for BaseEventType, of any standard type) holds the field at
// `path`; unknown for types the stack keeps no structure of.
std::optional<bool> standard_event_has_field(const NodeId& type, std::span<const QualifiedName> path);
// Records the standard event types the type tree does not know yet.
void add_standard_event_types(TypeTree& types);

// An event of one standard type: every field of the type and its supertypes, by the standard
// browse names joined with "/" ("AckedState/Id"), each with its default until set. EventId
// starts as 16 random bytes, EventType as the type, Time and ReceiveTime as now.
class StandardEvent : public EventRecord {
 public:
  explicit StandardEvent(NodeId type);
  // Sets a field the type holds; false (and nothing set) for a name it does not hold.
  bool set(const std::string& path, Variant value);
  // A two-state variable's LocalizedText, Id and TransitionTime together.
  void set_two_state(const std::string& name, bool state, DateTime when);
  const Variant* field(const std::string& path) const;
  // The condition a ConditionType clause with the NodeId attribute names.
  std::optional<NodeId> condition_id;

  Variant value_by_path(std::uint32_t attribute, const String& index_range,
                        std::span<const QualifiedName> path) const override;
  Variant select_field(const SimpleAttributeOperand& clause) const override;
  DateTime event_time() const override;
  NodeId event_type() const override { return type_; }

 private:
  NodeId type_;
  std::map<std::string, Variant, std::less<>> fields_;
};

// Raises events to the event items of the running server, from any thread.
class EventNotification {
 public:
  virtual ~EventNotification() = default;
  // Delivers to the event items on `emitting` and on the Server object (i=2253), without
  // HasNotifier propagation. On the server's thread at once, from others posted there.
  virtual void notify_event(const NodeId& emitting, std::shared_ptr<const EventRecord> event) = 0;
  // On the server's thread, during a service call of `session_id`: offers the event to the event
  // items of one of its subscriptions only; false when the session holds no such subscription.
  virtual bool offer_to_subscription(const NodeId& session_id, std::uint32_t subscription_id,
                                     const EventRecord& event) = 0;
};

}  // namespace ua::server
