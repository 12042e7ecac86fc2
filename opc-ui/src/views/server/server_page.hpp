#pragma once
// The Server page: what the server says about itself from one Read of the standard Server
// nodes, repeated about every 5 s while the page is drawn, and the texts of its tiles, lists,
// namespace table and diagnostic counters.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/flow_engine.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/node/read_results.hpp"
#include "views/node/server_status.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// The 25 nodes the page reads (their Value), StatusState first; the answer is matched by NodeId.
std::vector<NodeId> server_page_nodes();

enum class ServerReadStatus : std::uint8_t { NotRequested = 0, Reading = 1, Read = 2, Failed = 3 };

// The status of a session's Server Read: none sent, the first one waiting, values (a refresh
// keeps them on screen), or the failure.
ServerReadStatus server_read_status(const NodeReads* reads);

// The refresh rule of a page with values `age_s` old: queue a refreshing Read once they are
// 5 s old, and meanwhile repaint at most 1 s apart.
struct ServerRefresh {
  bool queue = false;
  double repaint_after_s = 0;
};
ServerRefresh server_refresh(double age_s);

// One span of a value: the text, faint or in the text colour.
struct ValueSpan {
  std::string text;
  bool faint = false;
  bool strong = false;
  friend bool operator==(const ValueSpan&, const ValueSpan&) = default;
};
struct ServerRow {
  std::string key;
  std::vector<ValueSpan> value;
};

struct ServerTile {
  std::string label, value, note;
  std::string_view glyph;
  std::optional<vantry::Role> colour;
};
// The six header tiles; `now_ms` is this computer's wall clock in Unix milliseconds.
std::array<ServerTile, 6> server_tiles(const ServerStatusView& view, const LiveConnection& connection,
                                       std::int64_t now_ms);
// "+1.00 s", "-2.50 s".
std::string clock_value_text(std::int64_t offset_ms);
// The clock warns from 1001 ms of skew on.
bool clock_warns(std::int64_t offset_ms);
// "The server clock is 1.0 s ahead of this computer."; none within a second.
std::optional<std::string> clock_note_title(std::optional<std::int64_t> offset_ms);
// "9.9 ms", "10 ms".
std::string round_trip_text(double ms);

std::vector<ServerRow> session_rows(const LiveConnection& connection);
std::vector<ServerRow> channel_rows(const LiveConnection& connection);
std::vector<ServerRow> build_rows(const ServerStatusView& view);
std::vector<ServerRow> limit_rows(const ServerStatusView& view);

// Two columns of lists from 760 pt on.
bool server_two_columns(float width);

// The namespace table's "used by" text and the browsed nodes of an index.
std::string namespace_used_by(const LiveConnection& connection, std::size_t index, std::string_view uri);
std::uint64_t namespace_browsed(const LiveConnection& connection, std::size_t index);

// A counter's value colour: warning for a "Security" counter that is not 0.
// A counter's value as the page writes it: its number, or "—" when the server gave none.
std::string counter_value_text(const ServerCounter& counter);
vantry::Role counter_colour(const ServerCounter& counter);
// What the counters said: "the counters read 0.", or the ones that gave no value with the
// status each answered ("Sessions (Bad_NodeIdUnknown), …"), then whether the others read 0.
std::string diagnostics_counters_text(std::span<const ServerCounter> counters);
// The EnabledFlag note when the counters are not enabled (the flag false or not readable), the
// strong spans marked not faint; none when the flag is true.
std::optional<std::vector<ValueSpan>> enabled_flag_note(TriState flag, std::span<const ServerCounter> counters = {});

// The page, drawn from the session's reads (null: none read yet); `now_s` the GUI clock.
void server_page(const LiveConnection& connection, const NodeReads* reads, std::vector<OpcUiAction>& actions,
                 double now_s);

// ReadServerNodes: one Read of the 25 nodes through the connection's session, never two at a
// time; a request that is not a refresh goes out only while none was ever sent. Returns
// whether it posted.
bool read_server_nodes_action(std::vector<LiveSession>& sessions, FlowEngine& engine,
                              const action::ReadServerNodes& action);

}  // namespace opc::ui::views
