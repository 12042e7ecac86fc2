// The history requests: one page per command, the read's state travelling in its cursor, and
// the release of a cursor the user stopped at.
#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"

namespace opc {

// A request first waits for a session, then makes one stack call and stores either a failure or a
// payload. A cursor made from a command has an empty continuation point; a page that has more
// behind it hands back a cursor with the same node and details, so these functions keep nothing
// between two pages.
HistoryCursor first_history_cursor(const cmd::HistoryReadRaw& c) {
  return {c.node, HistoryRaw{c.start, c.end, c.max_values, c.return_bounds}, {}};
}
HistoryCursor first_history_cursor(const cmd::HistoryReadProcessed& c) {
  return {c.node, HistoryProcessed{c.start, c.end, c.interval_ms, c.aggregate}, {}};
}

asio::awaitable<void> history_read_request(RequestContext context, HistoryCursor cursor) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  auto page = co_await stack_history_read(*session->session, cursor, false);
  if (!page) {
    store_failure(context, page.error());
    co_return;
  }
  HistoryPage outcome;
  outcome.values = std::move(page->values);
  outcome.status = page->status;
  // An empty continuation point ends the read and leaves next unset. The node and details are
  // copied here because the two lines below move them out of the cursor, so those must stay after
  // this one.
  if (!page->continuation_point.empty())
    outcome.next = HistoryCursor{cursor.node, cursor.details, std::move(page->continuation_point)};
  outcome.node = std::move(cursor.node);
  outcome.details = std::move(cursor.details);
  store_payload(context, std::move(outcome));
}

asio::awaitable<void> history_release_request(RequestContext context, HistoryCursor cursor) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  // The release goes through the same call as a page, with the last argument true; of the page
  // that comes back only the failure is used.
  auto page = co_await stack_history_read(*session->session, cursor, true);
  if (!page) store_failure(context, page.error());
  else store_payload(context, HistoryReleased{});
}

}  // namespace opc
