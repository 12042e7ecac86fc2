#pragma once
// The page router of an OPC UA tab: one visit over the page's kind decides from this frame's
// live model which view draws the page, and draws it or the kind's placeholder; it draws the
// placeholders, the decoder header and the watch-list header itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/paste_decode.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/page.hpp"
#include "views/node/node_page.hpp"
#include "views/common/page_views.hpp"

namespace opc::ui::views {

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

// What the router and the views it reaches read and write in the frame, all of it the front
// end's own: every view has its state here, so each page kind draws or shows its placeholder.
struct RouterCtx {
  PageViews& views;
  NodePageCtx& node;   // the node pages, and the sessions the Server page reads through
  TraceTabCtx& trace;  // the whole connection's wire trace
  DecoderState& decoder;
  bool engine = false;  // the front end runs on its engine (not the capture fixture)
  // The newest clean PublishResponse the bench's connection captured, as hex pairs.
  std::optional<std::string> bench_publish_hex{};
  std::string sim_login_text{};  // the simulator page's logins tooltip (sim_operator_login_text)
};

// Draws the central view of the page into the current window.
void opc_page_router(RouterCtx& ctx, const Page& page);

}  // namespace opc::ui::views
