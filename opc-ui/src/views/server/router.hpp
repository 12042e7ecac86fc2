#pragma once
// The page router of an OPC UA tab: which view draws a page, from the connection's state in
// this frame's live model, and the placeholders, decoder header and watch-list header it
// draws itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/paste_decode.hpp"
#include "flows/ui_action.hpp"
#include "live/model.hpp"
#include "live/page.hpp"
#include "views/node/node_page.hpp"
#include "views/page_views.hpp"

namespace opc::ui::views {

enum class PageRoute : std::uint8_t {
  Placeholder = 0,
  NotOpen,
  Subscription,
  Node,
  Trace,
  Server,
  Alarms,
  History,
  Simulator,
  Decoder,
  WatchList,
};

struct RouteFacts {
  bool engine = false;      // the front end runs on its engine (not the capture fixture)
  bool watch_open = false;  // the watch-list page's file is among the open watch lists
};

// The view that draws the page this frame.
PageRoute page_route(const LiveModel& model, const Page& page, const RouteFacts& facts);

// What a page shows when its view cannot draw it this frame.
enum class PlaceholderKind : std::uint8_t {
  Subscription,
  Node,
  Trace,
  Server,
  Alarms,
  History,
  Simulator,
  Decoder,
  Certificates,
  WatchList,
  Recording,
};
inline constexpr std::size_t placeholder_kind_count = 11;
static_assert(static_cast<std::size_t>(PlaceholderKind::Recording) + 1 == placeholder_kind_count);

PlaceholderKind placeholder_kind(const Page& page);
std::string_view placeholder_text(PlaceholderKind kind);
std::string_view placeholder_glyph(PlaceholderKind kind);
// The page's title, with " · " and the connection's name for the kinds of one connection
// (Subscription to Simulator) when it is listed.
std::string placeholder_title(const LiveModel& model, const Page& page);
void page_placeholder(const LiveModel& model, const Page& page);

// The watch-list header's choice: the button's label, whether it is enabled, and the items
// page "Open items" opens, when a subscription was made from this list.
struct WatchHeader {
  std::string subscribe_label;
  std::optional<std::string> connection;  // the first Active connection
  bool subscribe_enabled = false;
  std::optional<SubscriptionPage> open_items;
};
WatchHeader watch_header(const LiveModel& model, std::string_view path, bool parsed);

// The decoder's sample hex: sample 0 is the bench's newest clean PublishResponse when one
// was captured, else the built-in chunk; 1 to 4 the samples of those numbers.
std::string decoder_sample_text(std::uint8_t sample, const std::optional<std::string>& bench_publish_hex);

struct PageRouterCtx {
  PageViews& views;
  NodePageCtx& node;
  DecoderState* decoder = nullptr;
  bool engine = false;
  // The newest clean PublishResponse the bench's connection captured, as hex pairs.
  std::optional<std::string> bench_publish_hex;
  // The whole connection's wire trace; none until the trace view is hooked in.
  std::function<void(const std::string& connection)> trace_view;
  // The chunk decoder page under the header; none: only the header and the outcome.
  std::function<void(DecoderState&)> decoded_view;
  // The Server and simulator pages, which take the frame's connection.
  std::function<void(const LiveConnection&)> server_view;
  std::function<void(const LiveConnection&)> simulator_view;
};

// Draws the central view of the page into the current window.
void opc_page_router(PageRouterCtx& ctx, const Page& page);

}  // namespace opc::ui::views
