// dispatch_notification: the stack's NotificationMessage turned into the engine's batch.
#include "stack/notification.hpp"

#include "stack/values.hpp"

namespace opc {

// Walks the bodies of one message in their order and sorts each by its type into the batch's
// changes, events or status change. Several bodies of one kind add to the same list, while a later
// status change replaces an earlier one. The round trip and the republished flag keep their
// defaults here, so a caller that knows them must set them afterwards.
NotificationBatch dispatch_notification(const ua::DecodingContext& context, const ua::NotificationMessage& message) {
  NotificationBatch batch;
  // A message without bodies skips the lock but still gives its publish time and sequence number.
  if (!message.notification_data.empty()) {
    auto lock = context.read_lock();
    for (const ua::ExtensionObject& body : message.notification_data) {
      if (const auto* data = body.as<ua::DataChangeNotification>()) {
        batch.changes.reserve(batch.changes.size() + data->monitored_items.size());
        for (const ua::MonitoredItemNotification& item : data->monitored_items)
          batch.changes.push_back({item.client_handle, from_stack(item.value)});
      } else if (const auto* change = body.as<ua::StatusChangeNotification>()) {
        batch.status_change = change->status;
      } else if (const auto* events = body.as<ua::EventNotificationList>()) {
        batch.events.reserve(batch.events.size() + events->events.size());
        for (const ua::EventFieldList& list : events->events) {
          // One entry per event field, none skipped, so a field keeps its index.
          std::vector<VariantValue> fields;
          fields.reserve(list.event_fields.size());
          for (const ua::Variant& field : list.event_fields) fields.push_back(from_stack(field));
          batch.events.push_back(std::move(fields));
        }
      }
    }
  }
  batch.publish_time = message.publish_time;
  batch.sequence_number = message.sequence_number;
  return batch;
}

}  // namespace opc
