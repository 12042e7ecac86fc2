#pragma once
// The project's OPC UA tags: the live reading of a tag from the connection's monitored items,
// the page that shows its node, and the checks before its node page opens for a write.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "korv/records.hpp"
#include "opc/codec/values.hpp"
#include "model/model.hpp"

namespace opc::ui {

// The value of a reading: integers exactly (UInt64 saturating at the largest Int64), floats,
// texts, bytes; any other type as its text.
std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>> reading_value(
    const VariantValue& value);

// "Bad_NotReadable: the node's AccessLevel lacks CurrentRead"; the name alone, or the class
// word with the code for an unknown one.
std::string status_explanation(std::uint32_t status);

// None for a tag that is not OPC UA or whose connection is not listed (the shell shows its
// own not-connected text); `fixture` is a run on the capture fixture; `now_ms` the wall clock.
std::optional<korv::TagValue> tag_reading(const LiveModel& model, const korv::Tag& tag, bool fixture,
                                          std::int64_t now_ms);

// The page of the tag's node when it resolves on a connected connection, else its server page.
std::optional<korv::TabRef> tag_page(const LiveModel& model, const korv::Tag& tag);

// The node page to open for writing the tag, or the first check's refusal. `writable` tells,
// for the resolved node, whether its read AccessLevel allows CurrentWrite (none: not read).
struct TagWriteTarget {
  std::string connection;
  NodeId node;
  std::string node_text;  // index form
};
std::expected<TagWriteTarget, std::string> check_tag_write(
    const LiveModel& model, const korv::Tag& tag, const std::function<std::optional<bool>(const NodeId&)>& writable);

}  // namespace opc::ui
