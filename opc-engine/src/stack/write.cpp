// Write through the stack: the Value attribute of one node, and the read-back at once.
#include "korv/text/unicode.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

namespace {

// Sends one-node Write and Read requests for attribute 13, both taking the same optional range.
// parse_index_range turns user text into that range, and range_text puts it into each request.
// stack_write reports the server's status for the node as its value and keeps errors for a failed
// call or an empty answer, while read_back_value folds every failure into the status of the
// DataValue it returns.
constexpr std::uint32_t bad_unknown_response = 0x80090000;
constexpr std::uint32_t bad_index_range_invalid = 0x80360000;
constexpr std::uint32_t attribute_value = 13;

// No range becomes a null string, which asks for the whole value.
ua::String range_text(const std::optional<ua::NumericRange>& range) {
  return range ? ua::String(range->text()) : ua::String::null();
}

}  // namespace

std::expected<std::optional<ua::NumericRange>, EngineError> parse_index_range(const std::optional<std::string>& text) {
  // Absent and blank text both mean "no range" and succeed; only text that fails to parse is an
  // error.
  if (!text) return std::nullopt;
  const std::string_view trimmed = korv::text::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  auto range = ua::NumericRange::parse(trimmed);
  if (!range)
    return std::unexpected(
        EngineError{"`" + std::string(trimmed) + "` is not a valid IndexRange", bad_index_range_invalid});
  return std::optional<ua::NumericRange>(std::move(*range));
}

asio::awaitable<std::expected<std::uint32_t, EngineError>> stack_write(ua::Session& session, const NodeId& node,
                                                                       ua::Variant value,
                                                                       const std::optional<ua::NumericRange>& range) {
  ua::WriteRequest request;
  ua::WriteValue write;
  write.node_id = to_stack_node_id(node);
  write.attribute_id = attribute_value;
  write.index_range = range_text(range);
  write.value.value = std::move(value);
  request.nodes_to_write.push_back(std::move(write));
  auto response = co_await session.write(std::move(request));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  if (response->results.empty()) co_return std::unexpected(EngineError{"Write returned no result", bad_unknown_response});
  // A bad status from the server still comes back as a value, so the caller must check it.
  co_return static_cast<std::uint32_t>(response->results.front());
}

asio::awaitable<DataValue> read_back_value(ua::Session& session, const NodeId& node,
                                           const std::optional<ua::NumericRange>& range) {
  ua::ReadRequest request;
  // Zero age asks the server for a fresh value instead of a cached one.
  request.max_age = 0;
  request.timestamps_to_return = ua::TimestampsToReturn::Both;
  ua::ReadValueId id;
  id.node_id = to_stack_node_id(node);
  id.attribute_id = attribute_value;
  id.index_range = range_text(range);
  request.nodes_to_read.push_back(std::move(id));
  auto response = co_await session.read(std::move(request));
  DataValue out;
  if (!response) {
    out.status = static_cast<std::uint32_t>(response.error().status);
    co_return out;
  }
  if (response->results.empty()) {
    out.status = bad_unknown_response;
    co_return out;
  }
  // Held until from_stack has built the result, as locals outlive the co_return expression.
  auto lock = session.decoding_context().read_lock();
  co_return from_stack(response->results.back());
}

}  // namespace opc
