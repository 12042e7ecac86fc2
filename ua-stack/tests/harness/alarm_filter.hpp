#pragma once
// The event filter of an alarms subscription, as the tests build it: EventId, EventType, the
// ConditionId, AckedState/Id and Retain, for events of ExclusiveLimitAlarmType, RefreshStart
// and RefreshEnd; and the event item that carries it.
#include "ua/subscription.hpp"

namespace ua_test {

// The positions of the selected fields in an event's field list.
enum AlarmField : std::size_t { EventIdField, EventTypeField, ConditionIdField, AckedStateField, RetainField };

inline ua::EventFilter alarm_filter() {
  using ua::NodeId;
  using ua::QualifiedName;
  using ua::String;
  ua::EventFilter f;
  const auto base = NodeId::numeric(2041);
  f.select_clauses.push_back(ua::simple_attribute(base, {QualifiedName{0, String("EventId")}}));
  f.select_clauses.push_back(ua::simple_attribute(base, {QualifiedName{0, String("EventType")}}));
  f.select_clauses.push_back(ua::simple_attribute(NodeId::numeric(2782), {}, 1));
  f.select_clauses.push_back(ua::simple_attribute(
      NodeId::numeric(2881), {QualifiedName{0, String("AckedState")}, QualifiedName{0, String("Id")}}));
  f.select_clauses.push_back(ua::simple_attribute(NodeId::numeric(2782), {QualifiedName{0, String("Retain")}}));
  f.where_clause = ua::of_any_type({NodeId::numeric(9341), NodeId::numeric(2787), NodeId::numeric(2788)});
  return f;
}

// An event item on the Server object (i=2253, attribute EventNotifier) with that filter.
inline ua::MonitoredItemCreateRequest alarm_item(std::uint32_t client_handle) {
  ua::MonitoredItemCreateRequest item;
  item.item_to_monitor.node_id = ua::NodeId::numeric(2253);
  item.item_to_monitor.attribute_id = 12;
  item.monitoring_mode = ua::MonitoringMode::Reporting;
  item.requested_parameters.client_handle = client_handle;
  item.requested_parameters.queue_size = 1000;
  item.requested_parameters.discard_oldest = true;
  item.requested_parameters.filter = ua::ExtensionObject::from(alarm_filter());
  return item;
}

}  // namespace ua_test
