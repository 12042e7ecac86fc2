// Browse through the stack: one Browse, then BrowseNext over the continuation points within
// the page and reference limits, releasing the point when a limit stops the paging; and the
// children of several nodes in one Browse, their continuation points followed together.
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

namespace {

// Collects the references of nodes over as many round trips as the server needs. browse_all pages
// through one node, and browse_children turns its result into AddressNodes. browse_children_of
// sends many nodes in one request, halves the batch when the server finds it too large, pages all
// open continuation points together, and falls back to browse_children for nodes that failed in
// the batch. Failures of a whole request end the call, while in the batch a failure of one node is
// stored with that node.
constexpr std::uint32_t bad_unknown_response = 0x80090000;
constexpr std::uint32_t bad_too_many_operations = 0x80100000;

// Only the top bit marks a bad status, so an uncertain one such as 0x40000000 still counts as
// usable.
bool is_bad(std::uint32_t status) { return (status & 0x80000000u) != 0; }

// Moves the elements out, so `from` must not be read for its contents afterwards.
void append(std::vector<ua::ReferenceDescription>& to, ua::Array<ua::ReferenceDescription>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Keeps a null string apart from an empty one: null becomes nullopt, empty becomes an empty text.
std::optional<std::string> text_of(const ua::String& s) {
  return s.is_null() ? std::nullopt : std::optional<std::string>(s.str());
}

// References of the type and its subtypes in the direction, every class and every field.
ua::BrowseDescription description_of(const NodeId& node, std::uint32_t reference_type, ua::BrowseDirection direction) {
  ua::BrowseDescription description;
  description.node_id = to_stack_node_id(node);
  description.browse_direction = direction;
  description.reference_type_id = ua::NodeId::numeric(reference_type);
  description.include_subtypes = true;
  description.node_class_mask = 0;
  description.result_mask = 63;
  return description;
}

}  // namespace

// Returns the complete list or an error, never a partial list when a limit is hit. The limits are
// tested only while another page is waiting, so a result that has already ended is returned
// whatever its size.
asio::awaitable<std::expected<std::vector<ua::ReferenceDescription>, EngineError>> browse_all(
    ua::Session& session, const NodeId& node, std::uint32_t reference_type, ua::BrowseDirection direction,
    BrowseLimits limits) {
  ua::BrowseRequest request;
  request.requested_max_references_per_node = references_per_page;
  request.nodes_to_browse.push_back(description_of(node, reference_type, direction));
  auto response = co_await session.browse(std::move(request));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  if (response->results.empty()) co_return std::unexpected(EngineError{"Browse returned no result", bad_unknown_response});
  ua::BrowseResult& first = response->results.front();
  if (is_bad(first.status_code)) co_return std::unexpected(EngineError{"Browse failed for the node", first.status_code});
  std::vector<ua::ReferenceDescription> collected;
  append(collected, first.references);
  ua::ByteString point = std::move(first.continuation_point);
  std::uint32_t pages = 0;
  // A null point ends the paging, and so does an empty one: a BrowseNext with it could only be
  // refused as an invalid point.
  while (!point.is_null() && point.size() > 0) {
    ++pages;
    const char* limit = nullptr;
    // `pages` already counts the request about to be sent. With max_pages 3, three BrowseNext
    // calls go out and a fourth one needed leads to the release.
    if (pages > limits.max_pages) limit = "too many BrowseNext pages";
    else if (collected.size() > limits.max_references) limit = "too many references";
    if (limit != nullptr) {
      // The server keeps state for an open point, so it is told to drop it. The outcome of the
      // release is ignored, because the limit error is returned either way.
      ua::BrowseNextRequest release;
      release.release_continuation_points = true;
      release.continuation_points.push_back(std::move(point));
      (void)co_await session.browse_next(std::move(release));
      co_return std::unexpected(EngineError{limit, bad_too_many_operations});
    }
    ua::BrowseNextRequest next;
    next.release_continuation_points = false;
    next.continuation_points.push_back(point);
    auto page = co_await session.browse_next(std::move(next));
    if (!page) co_return std::unexpected(stack_error(page.error()));
    if (page->results.empty()) break;
    ua::BrowseResult& result = page->results.front();
    if (is_bad(result.status_code)) co_return std::unexpected(EngineError{"BrowseNext failed", result.status_code});
    append(collected, result.references);
    // The new point replaces the used one; a null or empty point ends the loop.
    point = std::move(result.continuation_point);
  }
  co_return collected;
}

AddressNode address_node(const ua::ReferenceDescription& reference) {
  AddressNode node;
  node.node_id = from_stack(reference.node_id);
  node.browse_name = {text_of(reference.browse_name.name), reference.browse_name.namespace_index};
  node.display_name = {text_of(reference.display_name.locale), text_of(reference.display_name.text)};
  node.node_class = node_class_from_wire(static_cast<std::int64_t>(reference.node_class));
  // Left unset when the server sent no type definition, so callers can tell that from a real id.
  if (!reference.type_definition.is_null()) node.type_definition = from_stack(reference.type_definition);
  return node;
}

asio::awaitable<std::expected<std::vector<AddressNode>, EngineError>> browse_children(ua::Session& session,
                                                                                      const NodeId& node) {
  auto references = co_await browse_all(session, node, hierarchical_references, ua::BrowseDirection::Forward);
  if (!references) co_return std::unexpected(references.error());
  std::vector<AddressNode> children;
  children.reserve(references->size());
  for (const auto& r : *references) children.push_back(address_node(r));
  co_return children;
}

// The entries come back in the order of `nodes`, each with its children or its own error. The
// outer error is kept for failures that leave the whole batch without an answer.
asio::awaitable<std::expected<std::vector<ChildrenOf>, EngineError>> browse_children_of(ua::Session& session,
                                                                                        const std::vector<NodeId>& nodes) {
  if (nodes.empty()) co_return std::vector<ChildrenOf>{};
  ua::BrowseRequest request;
  request.requested_max_references_per_node = references_per_page;
  for (const NodeId& node : nodes)
    request.nodes_to_browse.push_back(description_of(node, hierarchical_references, ua::BrowseDirection::Forward));
  auto response = co_await session.browse(std::move(request));
  // The recursion ends at a single node, where the same status is returned as an error. Five nodes
  // split into 2 and 3, and each half may split again.
  if (!response && response.error().status == bad_too_many_operations && nodes.size() > 1) {
    // More nodes than the server takes in one Browse: each half on its own.
    const auto middle = nodes.begin() + static_cast<std::ptrdiff_t>(nodes.size() / 2);
    auto front = co_await browse_children_of(session, std::vector<NodeId>(nodes.begin(), middle));
    if (!front) co_return front;
    auto back = co_await browse_children_of(session, std::vector<NodeId>(middle, nodes.end()));
    if (!back) co_return back;
    // Front before back keeps the order of the input.
    front->insert(front->end(), std::make_move_iterator(back->begin()), std::make_move_iterator(back->end()));
    co_return front;
  }
  if (!response) co_return std::unexpected(stack_error(response.error()));
  // Results are matched to nodes by position only, so a different count makes the pairing
  // unusable.
  if (response->results.size() != nodes.size())
    co_return std::unexpected(EngineError{"Browse returned no result", bad_unknown_response});

  std::vector<ChildrenOf> out(nodes.size());
  std::vector<std::vector<ua::ReferenceDescription>> collected(nodes.size());
  std::vector<std::pair<std::size_t, ua::ByteString>> paging;  // node index, its point
  std::vector<std::size_t> alone;                              // browsed again by themselves
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    out[i].node = nodes[i];
    ua::BrowseResult& result = response->results[i];
    if (is_bad(result.status_code)) {
      // A point the server could not hand out in a batch may be had by the node alone.
      alone.push_back(i);
      continue;
    }
    append(collected[i], result.references);
    if (!result.continuation_point.is_null() && result.continuation_point.size() > 0)
      paging.emplace_back(i, std::move(result.continuation_point));
  }
  const BrowseLimits limits;
  // Each round sends all open points in one BrowseNext. Rounds 1 to max_pages fetch references;
  // one more round, if points remain, only releases them.
  for (std::uint32_t pages = 1; !paging.empty(); ++pages) {
    ua::BrowseNextRequest next;
    next.release_continuation_points = pages > limits.max_pages;
    // Copied, because `paging` is still needed to match the answers to their nodes.
    for (const auto& [i, point] : paging) next.continuation_points.push_back(point);
    auto page = co_await session.browse_next(std::move(next));
    if (pages > limits.max_pages) {
      // The answer to the release is not examined: these nodes fail with the limit error whatever
      // it says, while nodes that finished earlier keep their references.
      for (const auto& [i, point] : paging)
        out[i].children = std::unexpected(EngineError{"too many BrowseNext pages", bad_too_many_operations});
      break;
    }
    if (!page) co_return std::unexpected(stack_error(page.error()));
    std::vector<std::pair<std::size_t, ua::ByteString>> still;
    // Result k answers point k, and the first member of the pair leads back to the node. Points
    // that continue are gathered in `still`, so finished and failed nodes drop out of the next
    // round.
    for (std::size_t k = 0; k < paging.size(); ++k) {
      const std::size_t i = paging[k].first;
      // A short answer fails only the nodes it leaves out.
      if (k >= page->results.size()) {
        out[i].children = std::unexpected(EngineError{"BrowseNext returned no result", bad_unknown_response});
        continue;
      }
      ua::BrowseResult& result = page->results[k];
      if (is_bad(result.status_code)) {
        out[i].children = std::unexpected(EngineError{"BrowseNext failed", result.status_code});
        continue;
      }
      append(collected[i], result.references);
      if (!result.continuation_point.is_null() && result.continuation_point.size() > 0)
        still.emplace_back(i, std::move(result.continuation_point));
    }
    paging = std::move(still);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // A node that failed while paging keeps its error, and the references collected for it so far
    // are dropped.
    if (!out[i].children) continue;
    out[i].children->reserve(collected[i].size());
    for (const auto& r : collected[i]) out[i].children->push_back(address_node(r));
  }
  // Done one node at a time after the paging loop has finished with the batch's points. Each
  // outcome, list or error, becomes that node's entry.
  for (const std::size_t i : alone) out[i].children = co_await browse_children(session, nodes[i]);
  co_return out;
}

}  // namespace opc
