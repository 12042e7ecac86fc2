/*
 * Supplies default behaviour for a node manager, so that a derived one overrides just the services
 * it offers. Most defaults report the service as unsupported, either once for the call or on each
 * item. Registering nodes echoes the ids, and translating browse paths is fully worked out here.
 * That translation follows references through the context's callbacks, so it needs the context's
 * type tree to be set beforehand.
 */
#include "ua/server/node_manager.hpp"

#include "ua/server/status_codes.hpp"

namespace ua::server {

asio::awaitable<void> NodeManager::read(const RequestContext&, double, TimestampsToReturn, std::span<ReadItem> items) {
  for (auto& i : items) i.result->status = status::BadServiceUnsupported;
  co_return;
}

namespace {
// Marks every item, because history results are reported per node and an untouched item would not
// show the refusal.
void unsupported_history(std::span<HistoryItem> items) {
  for (auto& i : items) i.result->status_code = status::BadHistoryOperationUnsupported;
}
}  // namespace

asio::awaitable<void> NodeManager::history_read_raw_modified(const RequestContext&, const ReadRawModifiedDetails&,
                                                             const HistoryRequest&, std::span<HistoryItem> items) {
  unsupported_history(items);
  co_return;
}
asio::awaitable<void> NodeManager::history_read_processed(const RequestContext&, const ReadProcessedDetails&,
                                                          const HistoryRequest&, std::span<HistoryItem> items) {
  unsupported_history(items);
  co_return;
}
asio::awaitable<void> NodeManager::history_read_at_time(const RequestContext&, const ReadAtTimeDetails&,
                                                        const HistoryRequest&, std::span<HistoryItem> items) {
  unsupported_history(items);
  co_return;
}
asio::awaitable<void> NodeManager::history_read_events(const RequestContext&, const ReadEventDetails&,
                                                       const HistoryRequest&, std::span<HistoryItem> items) {
  unsupported_history(items);
  co_return;
}
asio::awaitable<void> NodeManager::history_read_annotations(const RequestContext&, const ReadAnnotationDataDetails&,
                                                            const HistoryRequest&, std::span<HistoryItem> items) {
  unsupported_history(items);
  co_return;
}

asio::awaitable<void> NodeManager::write(const RequestContext&, std::span<WriteItem> items) {
  for (auto& i : items) *i.result = status::BadServiceUnsupported;
  co_return;
}

asio::awaitable<StatusCode> NodeManager::history_update(const RequestContext&) { co_return status::BadServiceUnsupported; }

asio::awaitable<void> NodeManager::browse(const RequestContext&, std::span<BrowseItem> items) {
  for (auto& i : items) *i.status = status::BadServiceUnsupported;
  co_return;
}

// Resolves each relative path one element at a time. The set of nodes reached so far is replaced
// by the set its matching references lead to, so one path can end at several targets. Items are
// independent, and a failed path returns no targets. The context and items are held by reference
// across suspensions, so the caller must keep them alive until this completes.
asio::awaitable<void> NodeManager::translate_browse_paths(const RequestContext& ctx, std::span<TranslateItem> items) {
  const auto& types = *context_.types;
  for (auto& item : items) {
    const auto& elements = item.request->relative_path.elements;
    auto& result = *item.result;
    if (elements.empty()) {
      result.status_code = status::BadNothingToDo;
      continue;
    }
    std::vector<NodeId> current{item.request->starting_node};
    StatusCode failure = status::Good;
    for (std::size_t e = 0; e < elements.size() && failure == status::Good; ++e) {
      const auto& element = elements[e];
      // A nameless element is refused at any position, the last included, since there would be
      // nothing to match targets against.
      if (element.target_name.name.is_null() || element.target_name.name.str().empty()) {
        failure = status::BadBrowseNameInvalid;
        break;
      }
      std::vector<NodeId> next;
      for (const auto& node : current) {
        // Starts as an error so that a context without a reference callback makes the starting
        // node count as unknown.
        std::expected<std::vector<ReferenceDescription>, StatusCode> refs = std::unexpected(status::BadNodeIdUnknown);
        if (context_.references) {
          auto found = co_await context_.references(ctx, node);
          refs = std::move(found);
        }
        if (!refs) {
          // Only the starting node's error fails the path. Further along, a node that can't be
          // browsed is skipped because another branch may still match.
          if (e == 0) failure = refs.error();
          continue;
        }
        for (const auto& r : *refs) {
          // The two flags have opposite senses, so equal values mean the wrong direction: an
          // element with is_inverse false needs a reference with is_forward true.
          if (r.is_forward == element.is_inverse) continue;
          if (!element.reference_type_id.is_null() &&
              !(r.reference_type_id == element.reference_type_id ||
                (element.include_subtypes && types.is_subtype(r.reference_type_id, element.reference_type_id))))
            continue;
          if (!(r.browse_name == element.target_name)) continue;
          // Two nodes may lead to the same target. If B and C both refer to D, D is kept once,
          // which avoids browsing it twice and returning it twice.
          if (std::find(next.begin(), next.end(), r.node_id) == next.end()) next.push_back(r.node_id);
        }
      }
      if (failure != status::Good) break;
      // An element that matches nothing ends the path, as the loop runs only while no failure is
      // set.
      if (next.empty()) failure = status::BadNoMatch;
      current = std::move(next);
    }
    result.status_code = failure;
    if (failure == status::Good)
      for (const auto& id : current) {
        BrowsePathTarget t;
        t.target_id.node_id = id;
        // The largest UInt32 says that no path elements remain. It holds for each target here,
        // since all elements were followed to reach it.
        t.remaining_path_index = 0xFFFFFFFFu;
        result.targets.push_back(t);
      }
  }
}

// Returns the ids as they came, so a manager without aliases needs no override and has nothing to
// undo when they are unregistered.
asio::awaitable<void> NodeManager::register_nodes(const RequestContext&, std::span<RegisterItem> items) {
  for (auto& i : items) *i.result = *i.request;
  co_return;
}

asio::awaitable<void> NodeManager::unregister_nodes(const RequestContext&, std::span<const NodeId>) { co_return; }

asio::awaitable<StatusCode> NodeManager::create_monitored_items(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::modify_monitored_items(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::set_monitoring_mode(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::delete_monitored_items(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::query(const RequestContext&) { co_return status::BadServiceUnsupported; }

// Each item carries its own status, so the refusal is written to every one.
asio::awaitable<void> NodeManager::call(const RequestContext&, std::span<CallItem> items) {
  for (auto& i : items) i.result->status_code = status::BadServiceUnsupported;
  co_return;
}

asio::awaitable<StatusCode> NodeManager::add_nodes(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::add_references(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::delete_nodes(const RequestContext&) { co_return status::BadServiceUnsupported; }
asio::awaitable<StatusCode> NodeManager::delete_references(const RequestContext&) { co_return status::BadServiceUnsupported; }

}  // namespace ua::server
