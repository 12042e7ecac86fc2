// The Write request: the node's value written, and read back at once when asked.
#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

asio::awaitable<std::expected<Written, EngineError>> write_and_read_back(RequestContext context,
                                                                         cmd::Write command) {
  auto session = co_await wait_for_session(context.shared, context.state, context.conn);
  if (!session) co_return std::unexpected(session.error());
  ua::Session& stack = *(*session)->session;
  // The range and the value are checked before anything is sent, in that order.
  auto range = parse_index_range(command.index_range);
  if (!range) co_return std::unexpected(range.error());
  auto value = value_to_variant(command.value);
  if (!value) co_return std::unexpected(value.error());
  auto status = co_await stack_write(stack, command.node, std::move(*value), *range);
  if (!status) co_return std::unexpected(status.error());
  Written written;
  written.status = *status;
  // A refused write is read back too: the user sees what the node holds.
  if (command.read_back) written.read_back = co_await read_back_value(stack, command.node, *range);
  co_return written;
}

asio::awaitable<void> write_request(RequestContext context, cmd::Write command) {
  auto written = co_await write_and_read_back(context, std::move(command));
  if (written) store_payload(context, std::move(*written));
  else store_failure(context, written.error());
}

}  // namespace opc
