#pragma once
// The one-line summary of a captured OPC UA message and the facts the trace shows without
// dissecting it again: request handle, status, publish sequence, subscriptions, problem flags.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "opc/codec/values.hpp"

namespace opc::ui {

struct MessageDigest {
  std::string summary;
  std::vector<std::uint32_t> subscription_ids;
  std::optional<std::string> problem;  // the dissection error's text
  std::optional<std::uint32_t> request_handle;
  std::optional<std::uint32_t> status;           // responses only
  std::optional<std::uint32_t> sequence_number;  // a PublishResponse's NotificationMessage
  bool has_problem = false;
  bool keep_alive = false;
  friend bool operator==(const MessageDigest&, const MessageDigest&) = default;
};

// The worst status met (the first Bad one, else the first Uncertain one) and how many codes
// carry the Overflow bit.
struct StatusWalk {
  std::optional<std::uint32_t> worst;
  std::uint64_t overflow = 0;
};
void status_walk(const WireValue& value, StatusWalk& walk);

MessageDigest message_digest(std::span<const std::uint8_t> bytes, bool is_request);

// A DataValue in brief: a not-Good status's name, "null", the scalar's text or "Double[3]"; "?"
// for anything that is not a DataValue.
std::string data_value_brief(const WireValue& value);

}  // namespace opc::ui
