/*
 * Turns what one connection's server reported about itself into texts and rows, and draws them
 * with ImGui as tiles, key/value lists, a namespace table and counters. The text and row builders
 * take plain model data and draw nothing; the drawing functions further down call them anew in
 * each frame. Drawing sends no request itself: server_page appends a ReadServerNodes action, and
 * read_server_nodes_action later turns it into a Read on the connection's session. Both meet in
 * NodeReads, where server_slot marks a Read under way and server holds the last answer;
 * server_read_status derives from these two what the page shows.
 */
#include "views/server/server_page.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/durations.hpp"
#include "opc/codec/value_csv.hpp"
#include "actions/pages.hpp"
#include "model/texts.hpp"
#include "model/text/value_text.hpp"
#include "vantry/severity.hpp"
#include "views/common/empty_state.hpp"
#include "views/server/page_widgets.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {
namespace {

// Counts from the last good answer, or from the first frame that showed a failed one. The note of
// the "Round trip" tile spells out the same 5 s, so the two have to change together.
constexpr double refresh_every_s = 5.0;
// Upper limit on the wait before the next frame, so that texts computed from the clock, such as
// the "Up" tile, move on between two Reads.
constexpr double repaint_at_most_s = 1.0;

ValueSpan plain(std::string text) { return {std::move(text), false, false}; }
ValueSpan faint(std::string text) { return {std::move(text), true, false}; }
std::vector<ValueSpan> missing() { return {faint("-")}; }
// An absent text becomes a faint dash, while a text that is present but empty stays an empty span,
// so the two can be told apart on the page.
std::vector<ValueSpan> text_or_missing(const std::optional<std::string>& text) {
  if (!text) return missing();
  return {plain(*text)};
}
std::vector<ValueSpan> number_or_missing(const std::optional<std::uint32_t>& n) {
  if (!n) return missing();
  return {plain(std::to_string(*n))};
}

// Converting a double outside the target's range is undefined in C++, so NaN, infinities, zero and
// negatives give 0 and large values stop at 4294967295 before the cast. 1200000.4 gives 1200000.
std::uint32_t rounded_ms(double ms) {
  if (!std::isfinite(ms) || ms <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(ms), 4'294'967'295.0));
}

// "YYYY-MM-DD HH:MM:SS" in UTC; none outside what a DateTime holds.
std::optional<std::string> utc_text(std::int64_t unix_ms) {
  // The limits are checked before gmtime_r, so the year has four digits whenever a text is
  // returned.
  constexpr std::int64_t first = -11'644'473'600'000;  // 1601-01-01
  constexpr std::int64_t last = 253'402'300'799'000;   // 9999-12-31 23:59:59
  if (unix_ms < first || unix_ms > last) return std::nullopt;
  std::int64_t seconds = unix_ms / 1000;
  // Integer division rounds toward zero, which would put times before 1970 one second late. For -1
  // ms the quotient is 0 and the remainder -1, so this step gives second -1, 1969-12-31 23:59:59.
  if (unix_ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// Namespace 0 is left out, as in the usual text form of a NodeId: only another index gets a prefix
// such as "ns=2;".
std::string node_id_key_text(const NodeId& id) {
  std::string out;
  if (id.namespace_index != 0) out = fmt::format("ns={};", id.namespace_index);
  return out + identifier_text(id.identifier);
}

}  // namespace

// First reads and refreshes both take their nodes from this list, so an id added here goes into
// each later Read. All are numeric ids of namespace 0.
std::vector<NodeId> server_page_nodes() {
  static constexpr std::uint32_t ids[] = {2259,  2258,  2257,  2267,  2255,  2254, 2261, 2262, 2263,
                                          2264,  2265,  2272,  2294,  11705, 11707, 11710, 11709,
                                          11714, 12165, 2277,  2278,  2279,  2281,  2285,  2288};
  std::vector<NodeId> out;
  for (std::uint32_t id : ids) out.push_back(NodeId::numeric(0, id));
  return out;
}

// The answer is looked at before the slot: with an answer held and a refresh under way the status
// stays Read or Failed, and the page does not fall back to the "Reading" placeholder. Reading is
// left for a slot with no answer yet.
ServerReadStatus server_read_status(const NodeReads* reads) {
  if (reads == nullptr || (!reads->server && !reads->server_slot)) return ServerReadStatus::NotRequested;
  if (!reads->server) return ServerReadStatus::Reading;
  return reads->server->failed ? ServerReadStatus::Failed : ServerReadStatus::Read;
}

ServerRefresh server_refresh(double age_s) {
  // Written as a negated "less than" so that a NaN age also asks for a refresh instead of waiting
  // forever.
  if (!(age_s < refresh_every_s)) return {true, 0};
  // Waits for the shorter of the time left and one second: an age of 1 s gives 1 s, an age of 4.2
  // s gives 0.8 s. A negative age counts as 0.
  return {false, std::min(refresh_every_s - std::max(age_s, 0.0), repaint_at_most_s)};
}

std::string clock_value_text(std::int64_t offset_ms) {
  // The offset becomes a double before abs, because the smallest 64-bit integer has no positive
  // counterpart. The sign is written separately: -2500 gives "-2.50 s" and 0 gives "+0.00 s".
  const double magnitude = std::abs(static_cast<double>(offset_ms)) / 1000.0;
  return fmt::format("{}{:.2f} s", offset_ms < 0 ? "-" : "+", magnitude);
}

// Compares against both ends instead of taking an absolute value, which could overflow. The Clock
// tile's colour and clock_note_title both ask here, so tile and note warn for the same offsets;
// exactly 1000 ms does not warn.
bool clock_warns(std::int64_t offset_ms) { return offset_ms >= 1001 || offset_ms <= -1001; }

// A positive offset means the server is ahead. 1001 gives "1.0 s ahead of", -90000 gives "90.0 s
// behind".
std::optional<std::string> clock_note_title(std::optional<std::int64_t> offset_ms) {
  if (!offset_ms || !clock_warns(*offset_ms)) return std::nullopt;
  const double magnitude = std::abs(static_cast<double>(*offset_ms)) / 1000.0;
  return fmt::format("The server clock is {:.1f} s {} this computer.", magnitude, *offset_ms > 0 ? "ahead of" : "behind");
}

std::string round_trip_text(double ms) {
  if (!std::isfinite(ms)) return "-";
  // The branch is chosen on the unrounded value, so 9.97 is written "10.0 ms" and 10.4 is written
  // "10 ms".
  if (ms < 10) return fmt::format("{:.1f} ms", ms);
  return fmt::format("{:.0f} ms", ms);
}

namespace {
// ServerTile keeps a string_view of its glyph, so the text behind it has to outlive the tiles.
// These constants last for the whole program, which a local in server_tiles would not.
constexpr vantry::IconText tile_glyph_gauge = vantry::icon_glyph("gauge");
constexpr vantry::IconText tile_glyph_clock_4 = vantry::icon_glyph("clock-4");
constexpr vantry::IconText tile_glyph_activity = vantry::icon_glyph("activity");
constexpr vantry::IconText tile_glyph_timer = vantry::icon_glyph("timer");
constexpr vantry::IconText tile_glyph_arrow_left_right = vantry::icon_glyph("arrow-left-right");
constexpr vantry::IconText tile_glyph_lock = vantry::icon_glyph("lock");
}  // namespace

// Tiles with optional data start with a dash and are filled in only when the value is there, so
// the array has its six tiles in the same order for any answer. A tile without a colour leaves the
// strip's own value colour in place.
std::array<ServerTile, 6> server_tiles(const ServerStatusView& v, const LiveConnection& c, std::int64_t now_ms) {
  std::array<ServerTile, 6> t;
  t[0] = {"State", v.state_text, "ServerStatus/State \xC2\xB7 i=2259", tile_glyph_gauge.view(),
          v.running ? vantry::Role::success : vantry::Role::danger};
  t[1] = {"Up", "-", "", tile_glyph_clock_4.view(), std::nullopt};
  if (v.start_ms) {
    // Computed from the current wall clock in each frame, so the time goes on between Reads. It
    // compares the server's start time with this computer's clock, and a skew between the two
    // shows up in it.
    t[1].value = korv::age_text(now_ms - *v.start_ms);
    t[1].note = "since " + utc_text(*v.start_ms).value_or("-");
  }
  t[2] = {"ServiceLevel", "-", "i=2267", tile_glyph_activity.view(), std::nullopt};
  if (v.service_level_present) {
    t[2].value = std::to_string(v.service_level);
    // 255 is the top of the ServiceLevel range; any lower value, 254 included, is described as
    // degraded.
    t[2].note = v.service_level == 255 ? "healthy, full data \xC2\xB7 i=2267" : "degraded \xC2\xB7 i=2267";
  }
  t[3] = {"Clock", "-", "server vs this computer", tile_glyph_timer.view(), std::nullopt};
  if (v.clock_offset_ms) {
    t[3].value = clock_value_text(*v.clock_offset_ms);
    if (clock_warns(*v.clock_offset_ms)) t[3].colour = vantry::Role::warning;
  }
  t[4] = {"Round trip", round_trip_text(v.read_ms), "last Read \xC2\xB7 refreshed every 5 s",
          tile_glyph_arrow_left_right.view(), std::nullopt};
  const char* mode = c.security_mode == 1 ? "Sign" : c.security_mode == 2 ? "Encrypted" : "None";
  t[5] = {"Channel", mode, c.policy, tile_glyph_lock.view(), std::nullopt};
  return t;
}

// A connection without a session reads from an empty SessionInfo, so the list keeps its five rows
// and shows dashes instead of becoming shorter. Identity comes from the connection's login and is
// filled in either way.
std::vector<ServerRow> session_rows(const LiveConnection& c) {
  const SessionInfo empty;
  const SessionInfo& s = c.session ? *c.session : empty;
  std::vector<ServerRow> out;
  out.push_back({"SessionId", s.session_id ? std::vector<ValueSpan>{plain(node_id_key_text(*s.session_id))} : missing()});
  out.push_back({"SessionName", text_or_missing(s.session_name)});
  if (s.session_timeout_ms) {
    out.push_back({"Timeout", {plain(interval_ms_text(rounded_ms(*s.session_timeout_ms))), faint(" as the server granted it")}});
  } else {
    out.push_back({"Timeout", missing()});
  }
  std::string identity = "AnonymousIdentityToken";
  if (c.login_kind == LoginKind::UserName) identity = "UserNameIdentityToken \xC2\xB7 " + c.login_text;
  if (c.login_kind == LoginKind::Certificate) identity = "X509IdentityToken \xC2\xB7 " + c.login_text;
  out.push_back({"Identity", {plain(identity)}});
  if (c.connected_for) {
    // The duration is unsigned and age_text is given a signed value, so it is capped at INT64_MAX
    // first; a larger one would turn negative in the cast.
    out.push_back({"Active for", {plain(korv::age_text(static_cast<std::int64_t>(std::min<std::uint64_t>(*c.connected_for, INT64_MAX))))}});
  } else {
    out.push_back({"Active for", missing()});
  }
  return out;
}

// Uses the same empty SessionInfo fallback as session_rows: ids and lifetime become dashes without
// a session, while policy and mode come from the connection itself.
std::vector<ServerRow> channel_rows(const LiveConnection& c) {
  const SessionInfo empty;
  const SessionInfo& s = c.session ? *c.session : empty;
  std::vector<ServerRow> out;
  out.push_back({"SecureChannelId", number_or_missing(s.secure_channel_id)});
  out.push_back({"TokenId", number_or_missing(s.token_id)});
  if (s.token_lifetime_ms) {
    out.push_back({"Token lifetime",
                   {plain(interval_ms_text(*s.token_lifetime_ms)), faint(" renewed at 75 % of its lifetime")}});
  } else {
    out.push_back({"Token lifetime", missing()});
  }
  out.push_back({"Policy", {plain("SecurityPolicy#" + c.policy)}});
  const char* mode = c.security_mode == 1 ? "Sign" : c.security_mode == 2 ? "SignAndEncrypt" : "None";
  out.push_back({"Mode", {plain(mode)}});
  return out;
}

std::vector<ServerRow> build_rows(const ServerStatusView& v) {
  std::vector<ServerRow> out;
  out.push_back({"ProductName", text_or_missing(v.product_name)});
  out.push_back({"ManufacturerName", text_or_missing(v.manufacturer)});
  out.push_back({"ProductUri", text_or_missing(v.product_uri)});
  std::vector<ValueSpan> version = text_or_missing(v.software_version);
  // The build number is shown only behind a version. Without a version the row is a lone dash,
  // even when a build number was read.
  if (v.software_version && v.build_number) {
    version.push_back(faint(" build "));
    version.push_back(plain(*v.build_number));
  }
  out.push_back({"SoftwareVersion", std::move(version)});
  out.push_back({"ApplicationUri", text_or_missing(v.server_uri)});
  return out;
}

std::vector<ServerRow> limit_rows(const ServerStatusView& v) {
  std::vector<ServerRow> out;
  for (const ServerLimit& l : v.limits) {
    // A limit that gave no value and one that was read as 0 get the same text, since the wording
    // covers both: "0 no limit / not supported".
    if (l.has_value && l.value != 0) {
      out.push_back({std::string(l.label), {plain(number_text(l.value, 0))}});
    } else {
      out.push_back({std::string(l.label), {plain("0 "), faint("no limit / not supported")}});
    }
  }
  if (v.min_sample_rate) {
    out.push_back({"MinSupportedSampleRate", {plain(ua_double_text(*v.min_sample_rate) + " ms")}});
  } else {
    out.push_back({"MinSupportedSampleRate", missing()});
  }
  return out;
}

bool server_two_columns(float width) { return width >= 760; }

// Indexes 0 and 1 have fixed texts whatever the subscriptions hold. For the others, a subscription
// is named once however many of its rows use the namespace, so two users read "Pumps, Tanks". Only
// when no subscription uses it does the URI decide: one containing "/DI/" gets a text of its own,
// the rest a dash.
std::string namespace_used_by(const LiveConnection& c, std::size_t index, std::string_view uri) {
  if (index == 0) return "OPC UA base model";
  if (index == 1) return "server-local nodes";
  std::string out;
  for (const SubscriptionModel& s : c.subscriptions) {
    const bool uses = std::any_of(s.rows.begin(), s.rows.end(),
                                  [&](const SubscriptionRow& r) { return r.node.namespace_index == index; });
    if (!uses) continue;
    if (!out.empty()) out += ", ";
    out += s.name;
  }
  if (!out.empty()) return out;
  return uri.find("/DI/") != std::string_view::npos ? "Devices integration" : "\xE2\x80\x94";
}

// Counts by walking the whole node index on each call, so the cost grows with the number of
// browsed nodes. namespace_table calls it only for rows that are in view.
std::uint64_t namespace_browsed(const LiveConnection& c, std::size_t index) {
  if (!c.node_index) return 0;
  return static_cast<std::uint64_t>(std::count_if(c.node_index->nodes.begin(), c.node_index->nodes.end(),
                                                  [&](const auto& n) { return n.first.namespace_index == index; }));
}

std::string counter_value_text(const ServerCounter& counter) {
  return counter.unread ? std::string("\xE2\x80\x94") : number_text(counter.value, 0);
}

// The choice rests on the label's first word, so renaming a "Security" counter also takes away its
// warning colour.
vantry::Role counter_colour(const ServerCounter& counter) {
  return counter.label.starts_with("Security") && counter.value != 0 ? vantry::Role::warning : vantry::Role::text;
}

// Sorts the counters into those without a value, listed with their status, and the rest, which
// only matter by whether they are all 0. With one of six unread and the rest 0 it gives "Sessions
// (Bad_NodeIdUnknown) gave no value; the others read 0." When all are unread, the part about the
// others is dropped. The result begins in lower case because enabled_flag_note puts it in
// mid-sentence.
std::string diagnostics_counters_text(std::span<const ServerCounter> counters) {
  std::string unread;
  std::size_t unread_count = 0;
  bool others_zero = true;
  for (const ServerCounter& c : counters) {
    if (!c.unread) {
      others_zero = others_zero && c.value == 0;
      continue;
    }
    if (!unread.empty()) unread += ", ";
    unread += fmt::format("{} ({})", c.label, *c.unread);
    ++unread_count;
  }
  if (unread_count == 0) return others_zero ? "the counters read 0." : "the counters may not be kept up to date.";
  std::string out = fmt::format("{} gave no value", unread);
  if (unread_count == counters.size()) return out + ".";
  return out + (others_zero ? "; the others read 0." : "; the others may not be kept up to date.");
}

std::optional<std::vector<ValueSpan>> enabled_flag_note(TriState flag, std::span<const ServerCounter> counters) {
  // Only a flag read as true lets the counter grid show. A flag that could not be read gets the
  // note as well, worded "not readable" instead of "false".
  if (flag == TriState::True) return std::nullopt;
  return std::vector<ValueSpan>{
      plain("ServerDiagnostics/EnabledFlag is "),
      {flag == TriState::False ? "false" : "not readable", false, true},
      plain(" on this server; " + diagnostics_counters_text(counters) +
            " Some servers let an administrator enable it by writing "),
      {"true", false, true},
      plain(" to i=2294."),
  };
}

namespace {

using vantry::Role;

// Lives in the kit's memory between frames, because the page itself keeps no state. The answer's
// instant tells a new failure from the one already on screen.
struct FailureSeen {
  std::int64_t answer = 0;  // the failed answer's instant
  double first_drawn = 0;   // when the page first drew it
};

// Only appends a request. It may be queued again while a Read is under way, because
// read_server_nodes_action drops what is not due.
void queue_read(std::vector<OpcUiAction>& actions, const std::string& conn, bool refresh) {
  actions.push_back(action::ReadServerNodes{conn, refresh});
}

vantry::Galley spans_galley(const std::vector<ValueSpan>& spans, const vantry::Palette& theme, float size, float width) {
  vantry::TextJob job;
  for (const ValueSpan& s : spans) {
    const vantry::FontId font = s.strong ? vantry::kit_font_medium(size) : vantry::proportional(size);
    job.add(s.text, font, theme[s.faint ? Role::text_faint : Role::text]);
  }
  return vantry::kit_layout(vantry::kit_one_line(std::move(job), std::max(width, 0.0f)));
}

void key_value_list(std::string_view title, std::optional<std::string_view> note, bool first,
                    const std::vector<ServerRow>& rows, const vantry::Palette& theme) {
  vantry::kit_section_bar(title, note, first);
  const float w = ImGui::GetContentRegionAvail().x;
  // The key column takes half the width, up to 196: a list 300 wide puts its values at 150, one
  // 500 wide at 196.
  const float k = std::min(w / 2, 196.0f);
  const vantry::Painter painter = vantry::Painter::window();
  for (const ServerRow& row : rows) {
    // The row's key doubles as its ImGui ID, so keys should differ among lists drawn in the same
    // ID scope.
    const vantry::Response area = vantry::kit_allocate({w, 23}, ImGui::GetID(row.key.c_str()), vantry::Sense::hover);
    const ImVec2 o = area.rect.Min;
    painter.hline(o.x, o.x + w, o.y + 0.5f, theme[Role::band]);
    const vantry::Galley key = vantry::kit_layout(vantry::kit_one_line(
        vantry::TextJob{}.add(row.key, vantry::proportional(11), theme[Role::text_muted]), std::max(k - 16, 0.0f)));
    vantry::paint_galley(painter, {o.x + 12, o.y + (23 - key.size.y) / 2}, key);
    const vantry::Galley value = spans_galley(row.value, theme, 12, std::max(w - k - 4, 0.0f));
    vantry::paint_galley(painter, {o.x + k, o.y + (23 - value.size.y) / 2}, value);
  }
}

void namespace_table(const LiveConnection& c, const vantry::Palette& theme) {
  vantry::kit_section_bar("NamespaceArray", "i=2255 \xC2\xB7 read at connect; NodeIds in watch lists are resolved against it",
                          false);
  const float w = ImGui::GetContentRegionAvail().x;
  // The URI column takes 55 % of what the fixed columns leave. At a width of 954 that is 440, so
  // the browsed counts end at 594 and "used by" starts at 610. The header and the rows use the
  // same offsets and have to be changed together.
  const float a = std::max((w - 154) * 0.55f, 0.0f);
  const vantry::Painter painter = vantry::Painter::window();
  // For right-aligned text x is the right edge, otherwise the left one; cut is the width the text
  // may take, with negative values raised to 0 for narrow windows.
  auto text_at = [&](ImVec2 row, float x, float height, std::string_view text, float size, Role colour, bool right,
                     float cut) {
    vantry::TextJob job;
    job.add(text, vantry::proportional(size), theme[colour]);
    const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), std::max(cut, 0.0f)));
    vantry::paint_galley(painter, {row.x + (right ? x - g.size.x : x), row.y + (height - g.size.y) / 2}, g);
  };
  const vantry::Response header = vantry::kit_allocate({w, 28}, ImGui::GetID("ns-header"), vantry::Sense::hover);
  text_at(header.rect.Min, 44, 28, "ns", 11, Role::text_muted, true, 44);
  text_at(header.rect.Min, 56, 28, "namespace URI", 11, Role::text_muted, false, a);
  text_at(header.rect.Min, 154 + a, 28, "nodes browsed", 11, Role::text_muted, true, 100);
  text_at(header.rect.Min, 170 + a, 28, "used by", 11, Role::text_muted, false, w - 170 - a);
  painter.hline(header.rect.Min.x, header.rect.Min.x + w, header.rect.Max.y - 0.5f, theme[Role::separator]);
  // The header is drawn before this check, so a connection without a namespace array still shows
  // an empty table.
  if (!c.namespaces) return;
  // A NodeId's namespace index has 16 bits, so entries from 65536 on could not be referred to by
  // any node.
  const std::size_t count = std::min<std::size_t>(c.namespaces->size(), 65536);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& uri = (*c.namespaces)[i];
    // The rows share the name "ns-row", and the pushed index makes their IDs differ. It is popped
    // before the visibility check, so that the continue below leaves the ID stack balanced.
    ImGui::PushID(static_cast<int>(i));
    const vantry::Response row = vantry::kit_allocate({w, 24}, ImGui::GetID("ns-row"), vantry::Sense::hover);
    ImGui::PopID();
    // The row's space is already allocated, so skipping the drawing keeps the scroll height right.
    // It saves the layout and the walk through the node index for rows out of view.
    if (!ImGui::IsRectVisible(row.rect.Min, row.rect.Max)) continue;
    text_at(row.rect.Min, 44, 24, std::to_string(i), 12, Role::text_faint, true, 44);
    text_at(row.rect.Min, 56, 24, uri, 12, Role::text, false, a - 12);
    text_at(row.rect.Min, 154 + a, 24, std::to_string(namespace_browsed(c, i)), 12, Role::text, true, 100);
    text_at(row.rect.Min, 170 + a, 24, namespace_used_by(c, i, uri), 12, Role::text_faint, false,
            std::max(w - (170 + a) - 4, 0.0f));
    painter.hline(row.rect.Min.x, row.rect.Min.x + w, row.rect.Max.y - 0.5f, theme[Role::band]);
  }
}

void diagnostics(const ServerStatusView& v, const vantry::Palette& theme) {
  vantry::kit_section_bar("ServerDiagnosticsSummary", "i=2275", false);
  // The note takes the place of the grid: when there is one, the function returns before any
  // counter is drawn.
  if (auto note = enabled_flag_note(v.diagnostics_enabled, v.counters)) {
    ImGui::Dummy({0, 4});
    NoticeBanner banner{korv::Severity::info, theme[Role::link], "", ""};
    // The note's strong words stand out in the medium face; the banner's glyph leads it.
    const float w = ImGui::GetContentRegionAvail().x;
    vantry::TextJob job;
    for (const ValueSpan& s : *note)
      job.add(s.text, s.strong ? vantry::kit_font_medium(12) : vantry::proportional(12), theme[Role::text_muted]);
    // 22 is the indent that leaves room for the glyph, and the text is painted at the same offset.
    // The lower limit keeps the wrap width positive in a very narrow window.
    job.wrap_width = std::max(w - 22, 1.0f);
    const vantry::Galley text = vantry::kit_layout(std::move(job));
    const vantry::Response area =
        vantry::kit_allocate({w, std::max(text.size.y, 14.0f)}, ImGui::GetID("enabled-flag"), vantry::Sense::hover);
    const vantry::Painter painter = vantry::Painter::window();
    vantry::kit_paint_glyph(painter, {area.rect.Min.x + 7, area.rect.Min.y + 7}, vantry::severity_glyph(korv::Severity::info).view(), 14,
                            banner.icon_colour);
    vantry::paint_galley(painter, {area.rect.Min.x + 22, area.rect.Min.y}, text);
    return;
  }
  const float w = ImGui::GetContentRegionAvail().x;
  const int columns = w >= 600 ? 3 : 1;
  // Division rounded up: three columns give two rows and one column gives six.
  const int rows = (6 + columns - 1) / columns;
  const float cell = w / static_cast<float>(columns);
  const vantry::Response grid =
      vantry::kit_allocate({w, 46.0f * static_cast<float>(rows)}, ImGui::GetID("counters"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  // Fills the grid row by row, so with three columns counter 4 lands in the second row's middle
  // cell. The six here and in the row count above require that v.counters holds at least six
  // entries.
  for (int i = 0; i < 6; ++i) {
    const ServerCounter& counter = v.counters[static_cast<std::size_t>(i)];
    const ImVec2 o{grid.rect.Min.x + static_cast<float>(i % columns) * cell + 2,
                   grid.rect.Min.y + static_cast<float>(i / columns) * 46};
    vantry::paint_galley(painter, {o.x, o.y + 6},
                         vantry::kit_layout_plain(counter.label, vantry::proportional(11), theme[Role::text_muted]));
    const vantry::Galley value = vantry::kit_layout_plain(counter_value_text(counter), vantry::proportional(13),
                                                          theme[counter.unread ? Role::text_faint : counter_colour(counter)]);
    vantry::paint_galley(painter, {o.x, o.y + 20}, value);
    if (counter.unread) {
      // The grid takes the pointer; the dash's own rectangle decides whether its hint shows.
      vantry::Response hint = grid;
      hint.rect = ImRect({o.x, o.y + 20}, {o.x + value.size.x, o.y + 20 + value.size.y});
      hint.hovered = grid.hovered && hint.rect.Contains(ImGui::GetIO().MousePos);
      vantry::kit_hover_tooltip(hint, *counter.unread);
    }
    if (!counter.note.empty())
      vantry::paint_galley(painter, {o.x, o.y + 34},
                           vantry::kit_layout_plain(counter.note, vantry::proportional(11), theme[Role::text_faint]));
  }
}

// Start times are given in Unix time, so the "Up" tile needs the wall clock. The age of an answer
// is taken from the steady clock instead, which does not jump when the computer's time is set.
std::int64_t wall_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The tiles and the clock note are drawn outside the child window, so they stay in place while the
// lists, the namespace table and the counters scroll.
void read_page(const LiveConnection& c, const ServerStatusView& v, std::vector<OpcUiAction>& actions) {
  const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - v.answered_at.at).count();
  const ServerRefresh refresh = server_refresh(age);
  // Once the values are 5 s old this queues in each frame until a new answer renews answered_at.
  // The Reads still do not overlap, because read_server_nodes_action refuses while server_slot is
  // set.
  if (refresh.queue) queue_read(actions, c.id, true);
  vantry::request_repaint_after_animation(refresh.repaint_after_s);

  const vantry::Palette theme = vantry::kit_theme();
  const auto tiles = server_tiles(v, c, wall_ms_now());
  std::array<vantry::MetricTile, 6> kit;
  for (std::size_t i = 0; i < 6; ++i) {
    kit[i].label = tiles[i].label;
    kit[i].value = tiles[i].value;
    kit[i].sub = tiles[i].note;
    kit[i].icon = tiles[i].glyph;
    if (tiles[i].colour) kit[i].value_colour = theme[*tiles[i].colour];
  }
  vantry::metrics_strip(ImGui::GetID("server-tiles"), kit);
  if (auto title = clock_note_title(v.clock_offset_ms)) {
    ImGui::Dummy({0, 4});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
    notice_banner({korv::Severity::info, theme[Role::link], *title,
                   "Fine for data; certificate checks and HistoryRead time ranges use the server's clock, so a skew of "
                   "minutes breaks them."});
    const ImVec2 p = ImGui::GetCursorScreenPos();
    vantry::Painter::window().hline(p.x, p.x + ImGui::GetContentRegionAvail().x, p.y + 0.5f, theme[Role::separator]);
    ImGui::Dummy({0, 1});
  }
  // The connection's id is part of the child's name, so each connection has its own scroll
  // position.
  const std::string scroll_id = "server-page-" + c.id;
  if (ImGui::BeginChild(scroll_id.c_str(), ImGui::GetContentRegionAvail())) {
    // The rows of a section touch (each draws its own line) and the kit's section bars space
    // the sections.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
    const float w = ImGui::GetContentRegionAvail().x;
    const auto session = session_rows(c);
    const auto channel = channel_rows(c);
    const auto build = build_rows(v);
    const auto limits = limit_rows(v);
    constexpr std::string_view limits_note = "i=11704 \xC2\xB7 the client splits requests to fit";
    if (server_two_columns(w)) {
      // Pushed before BeginTable so that the table picks up the padding, and popped after the if,
      // because the push happens whether or not the table opens.
      ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {12, 0});
      if (ImGui::BeginTable("server-columns", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        key_value_list("Session", std::nullopt, true, session, theme);
        key_value_list("BuildInfo", "i=2260", false, build, theme);
        ImGui::TableNextColumn();
        key_value_list("Secure channel", std::nullopt, true, channel, theme);
        key_value_list("OperationLimits", limits_note, false, limits, theme);
        ImGui::EndTable();
      }
      ImGui::PopStyleVar();
    } else {
      // The single column puts the two connection lists first and the two server lists after them.
      // In two columns BuildInfo stands below Session, so that each column has one of either sort.
      key_value_list("Session", std::nullopt, true, session, theme);
      key_value_list("Secure channel", std::nullopt, true, channel, theme);
      key_value_list("BuildInfo", "i=2260", false, build, theme);
      key_value_list("OperationLimits", limits_note, false, limits, theme);
    }
    namespace_table(c, theme);
    diagnostics(v, theme);
    ImGui::PopStyleVar();
  }
  // ImGui wants EndChild after each BeginChild, even one that returned false, so it stands outside
  // the if; EndTable is called only when BeginTable returned true.
  ImGui::EndChild();
}

}  // namespace

void server_page(const LiveConnection& c, const NodeReads* reads, std::vector<OpcUiAction>& actions, double now_s) {
  // Pushed before the failure key is made, so that the key and the IDs below it belong to this
  // connection.
  ImGui::PushID(c.id.c_str());
  const ImGuiID failure_seen = ImGui::GetID("server-failure-seen");
  const ServerReadStatus status = server_read_status(reads);
  // Forgets the failure as soon as the page shows another status, so a later failure starts its 5
  // s anew.
  if (status != ServerReadStatus::Failed) vantry::kit_memory_remove(failure_seen);
  switch (status) {
    case ServerReadStatus::NotRequested:
      // The first request is queued by drawing the page, and the fall-through shows the reading
      // placeholder in that same frame.
      queue_read(actions, c.id, false);
      [[fallthrough]];
    case ServerReadStatus::Reading:
      empty_state(vantry::icon_glyph("refresh-cw").view(), "Reading the server", "");
      break;
    case ServerReadStatus::Failed: {
      // A failure is read again 5 s after it was first shown, so one time-out does not stay
      // for the connection's life.
      // Each failed answer is waited on anew: the instant kept is that of its first frame.
      const std::int64_t answer = reads->server->answered_at.at.time_since_epoch().count();
      auto seen = vantry::kit_memory_get<FailureSeen>(failure_seen);
      // Restarts the wait when the answer's instant differs from the stored one. Without this, a
      // second failure would count from the first one's frame and be read again at once.
      if (!seen || seen->answer != answer) {
        seen = FailureSeen{answer, now_s};
        vantry::kit_memory_set(failure_seen, *seen);
      }
      const double first = seen->first_drawn;
      const ServerRefresh refresh = server_refresh(now_s - first);
      // The failed answer stays in place while its retry is under way, so the slot is checked to
      // keep from queueing another one.
      if (refresh.queue && !reads->server_slot) queue_read(actions, c.id, true);
      // When a refresh is due, repaint_after_s is 0, which would ask for frames without pause
      // while the retry waits for its answer; one second is used instead.
      vantry::request_repaint_after_animation(refresh.queue ? repaint_at_most_s : refresh.repaint_after_s);
      empty_state(vantry::icon_glyph("circle-x").view(), *reads->server->failed,
                  "The standard Server nodes could not be read.");
      break;
    }
    case ServerReadStatus::Read: read_page(c, *reads->server, actions); break;
  }
  ImGui::PopID();
}

// Handles the queued action. The order of the checks matters: engine and session first, so that
// nothing is created for a connection that cannot read, then the state of earlier reads. A false
// return means that no Read was posted.
bool read_server_nodes_action(std::vector<LiveSession>& sessions, FlowEngine& engine,
                              const action::ReadServerNodes& action) {
  if (!engine.running()) return false;
  auto session = std::find_if(sessions.begin(), sessions.end(),
                              [&](const LiveSession& s) { return s.profile_id == action.connection; });
  if (session == sessions.end() || !engine.session(action.connection)) return false;
  // The reads are created on the first request, which is why the page has to accept a null pointer
  // until then.
  if (!session->node_reads) session->node_reads = std::make_shared<NodeReads>();
  NodeReads& reads = *session->node_reads;
  // Runs before the two checks below, so that they judge the reads as adopt_session left them. The
  // entries get a new empty map instead of being cleared in place, because the shared map is const
  // and other holders may still use the old one.
  if (adopt_session(reads, session->conn)) reads.entries = std::make_shared<const NodeEntryMap>();
  if (reads.server_slot) return false;              // one Read at a time
  // The page queues its first request in each frame until it sees a slot or an answer, so a late
  // duplicate can arrive after the answer and is dropped here.
  if (!action.refresh && reads.server) return false;  // only the first request is not a refresh
  ServerStatusSlot slot{engine.new_request(), std::chrono::steady_clock::now()};
  // One Read covers all the nodes; 13 is the attribute id of Value. The request id in the slot is
  // the same one the command carries.
  engine.post(cmd::Read{session->conn, slot.request, server_page_nodes(), {13}});
  // From here on server_read_status reports Reading if there is no answer yet, and further
  // requests are refused for as long as the slot is set.
  reads.server_slot = slot;
  ++session->generation;
  return true;
}

}  // namespace opc::ui::views
