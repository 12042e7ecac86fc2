/*
 * Declares coroutines that take core, session and request by reference, so the caller must keep
 * all three alive until the awaited response is there. An empty list of work is answered with
 * BadNothingToDo in the response header.
 */
#pragma once
// The session services the server answers, each from a decoded request to its response.
#include <asio/awaitable.hpp>

#include "server/server_core.hpp"

namespace ua::server {

asio::awaitable<ReadResponse> serve_read(ServerCore& core, Session& session, const ReadRequest& request);
asio::awaitable<WriteResponse> serve_write(ServerCore& core, Session& session, const WriteRequest& request);
asio::awaitable<BrowseResponse> serve_browse(ServerCore& core, Session& session, const BrowseRequest& request);
// Resumes from the points serve_browse left in the same session; a point from another session is
// not found.
asio::awaitable<BrowseNextResponse> serve_browse_next(ServerCore& core, Session& session,
                                                      const BrowseNextRequest& request);
asio::awaitable<TranslateBrowsePathsToNodeIdsResponse> serve_translate(
    ServerCore& core, Session& session, const TranslateBrowsePathsToNodeIdsRequest& request);
asio::awaitable<RegisterNodesResponse> serve_register(ServerCore& core, Session& session,
                                                      const RegisterNodesRequest& request);
asio::awaitable<UnregisterNodesResponse> serve_unregister(ServerCore& core, Session& session,
                                                          const UnregisterNodesRequest& request);
asio::awaitable<CallResponse> serve_call(ServerCore& core, Session& session, const CallRequest& request);
// Both stores and resumes continuation points, kept in session.history_points apart from those of
// Browse.
asio::awaitable<HistoryReadResponse> serve_history_read(ServerCore& core, Session& session,
                                                        const HistoryReadRequest& request);

}  // namespace ua::server
