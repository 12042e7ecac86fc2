#pragma once
// What the wire trace keeps beside its records: each view's filters, pause and selection, the
// class counts and the visible list with the keys they were built for, the one-record
// dissection the message panel shows, the channel's subscriptions and the feed's position.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/hex_classes.hpp"

namespace opc::ui {

inline constexpr std::uint8_t trace_class_all = 255;

struct TraceViewState {
  std::optional<std::uint64_t> selected;
  std::optional<std::size_t> selected_field;
  std::optional<std::uint64_t> scroll_target;
  std::uint64_t cut_off = 0;
  std::uint8_t service_class = trace_class_all;
  bool problems_only = false;
  bool paused = false;
  bool field_scroll = false;
};

struct ClassCountKey {
  std::uint64_t cut_off = 0;
  std::uint64_t generation = 0;
  bool paused = false;
  friend bool operator==(const ClassCountKey&, const ClassCountKey&) = default;
};

struct VisibleListKey {
  std::optional<std::uint32_t> filter;
  std::uint64_t cut_off = 0;
  std::uint64_t generation = 0;
  std::uint8_t service_class = trace_class_all;
  bool paused = false;
  bool problems_only = false;
  friend bool operator==(const VisibleListKey&, const VisibleListKey&) = default;
};

// A subscription of the channel as the trace needs it: the server's id and its revised
// MaxKeepAliveCount, both unknown until the server answered, and the front end's own id.
struct SubscriptionTraceInfo {
  std::optional<std::uint32_t> server_id;
  std::optional<std::uint32_t> keep_alive;
  std::uint32_t sub = 0;
  friend bool operator==(const SubscriptionTraceInfo&, const SubscriptionTraceInfo&) = default;
};

// The dissection of the record the message panel shows, with its fields recorded.
struct RecordDissection {
  std::optional<std::uint64_t> number;
  DissectedChunkView fields;
  std::optional<std::string> error;
  bool password_masked = false;  // a Password or TokenData field of the message was masked
};

struct TraceViews {
  std::map<std::optional<std::uint32_t>, TraceViewState> states;  // by subscription filter
  std::optional<ClassCountKey> counts_key;
  std::array<std::uint64_t, 3> counts{};  // Publish, Read / Write, Browse / Call
  std::optional<VisibleListKey> visible_key;
  std::shared_ptr<const std::vector<std::uint64_t>> visible;  // newest first
  RecordDissection dissection;
  std::vector<SubscriptionTraceInfo> subscriptions;
  std::uint64_t consumed = 0;  // the engine's tapped total the feed has taken
};

}  // namespace opc::ui
