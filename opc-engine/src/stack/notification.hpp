#pragma once
// A NotificationMessage as the engine sees it: the NotificationBatch (data changes, event field
// lists and the last status change, in the engine's value model, time stamps as DateTime ticks),
// made from the stack's message by dispatch_notification.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "opc/codec/values.hpp"
#include "ua/decoding_context.hpp"
#include "ua/types/generated.hpp"

namespace opc {

struct ItemNotification {
  std::uint32_t client_handle = 0;
  DataValue value;
};

struct NotificationBatch {
  std::optional<std::int64_t> publish_time;
  std::vector<ItemNotification> changes;
  std::optional<std::uint32_t> status_change;
  std::optional<std::chrono::nanoseconds> publish_round_trip;
  std::uint32_t sequence_number = 0;
  bool republished = false;
  std::vector<std::vector<VariantValue>> events;

  // A data change or a status change: the next message takes the following number.
  bool has_data() const { return !changes.empty() || status_change.has_value(); }
};

// Never fails: bodies of other types, and bodies the stack could not decode, are left out. The
// decoding context's read lock is held only while a message with data is converted.
NotificationBatch dispatch_notification(const ua::DecodingContext& context, const ua::NotificationMessage& message);

}  // namespace opc
