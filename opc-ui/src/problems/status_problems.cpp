/*
 * Turns the live model, the notices of two files and the site lists into the cells, problems and
 * names the shell shows, and moves a saved connection to another site. The status cells depend on
 * the connection's state first: a connected one gets security, publishing, login and timing, any
 * other just its reason and endpoint. Nothing is kept between calls, and only
 * move_saved_connection changes what it is given, namely the store.
 */
#include "problems/status_problems.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "actions/exchange.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "model/texts.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

korv::StatusCell endpoint_cell(const LiveConnection& c) {
  korv::StatusCell cell;
  cell.text = c.endpoint_url;
  cell.mono = true;
  cell.min_width = 960;
  return cell;
}

std::string security_title(const LiveConnection& c) {
  // The bytes C2 B7 are the middle dot in UTF-8. A mode other than 1 and 2 reads as no security,
  // and the policy is then left out.
  if (c.security_mode == 2) return c.policy + " \xC2\xB7 Sign & Encrypt";
  if (c.security_mode == 1) return c.policy + " \xC2\xB7 Sign";
  return "No security";
}

// The interval of the data subscription the active tab shows on this connection.
std::optional<std::uint32_t> shown_interval(const LiveConnection& c, const korv::TabRef& tab) {
  const auto page = panel_page(tab);
  const auto* sub = page ? std::get_if<SubscriptionPage>(&*page) : nullptr;
  // A tab showing another connection's subscription gives no interval, as the cell would otherwise
  // pair it with the wrong server.
  if (sub == nullptr || sub->conn != c.id) return std::nullopt;
  for (const SubscriptionModel& s : c.subscriptions) {
    // The interval revised by the server wins over the one asked for: 500 asked and 1000 revised
    // shows 1000, while a revised 0 counts as not known and shows 500. Event subscriptions give
    // none.
    if (s.id == sub->sub && !s.events) return s.revised_publishing_ms != 0 ? s.revised_publishing_ms : s.publishing_ms;
  }
  return std::nullopt;
}

}  // namespace

korv::StatusCells connection_status_cells(const LiveModel& model, std::string_view connection, const korv::TabRef& tab,
                                          bool publishing) {
  korv::StatusCells out;
  const LiveConnection* c = find_connection(model, connection);
  // An unknown connection gives empty cells, without even the protocol text.
  if (c == nullptr) return out;
  out.protocol = "writes and calls ask for the node name";
  if (c->state != StateCode::Connected) {
    switch (c->state) {
      case StateCode::Untrusted: out.connection = "certificate not trusted"; break;
      case StateCode::Rejected: out.connection = "rejected"; break;
      case StateCode::LoginRefused: out.connection = "login refused"; break;
      default: out.connection = c->state_label; break;
    }
    out.second.push_back(endpoint_cell(*c));
    return out;
  }
  out.connection = security_title(*c);
  korv::StatusCell pub;
  pub.action = "publishing";
  if (publishing) {
    pub.text = "Publishing";
    if (auto ms = shown_interval(*c, tab)) pub.text += " \xC2\xB7 " + interval_ms_text(*ms);
    pub.kind = korv::CellKind::good;
  } else {
    pub.text = "Publishing paused";
    pub.glyph = std::string(vantry::icon_glyph("pause").view());
  }
  out.first.push_back(std::move(pub));
  korv::StatusCell session;
  session.text = c->login_kind == LoginKind::UserName      ? "User " + c->login_text
                 : c->login_kind == LoginKind::Certificate ? "X.509 " + c->login_text
                                                           : std::string("Anonymous");
  // The unsigned time is capped before the cast, since a value above INT64_MAX would turn negative
  // in the signed type.
  if (c->connected_for)
    session.text += " \xC2\xB7 " + korv::age_text(static_cast<std::int64_t>(std::min<std::uint64_t>(*c->connected_for, INT64_MAX)));
  session.glyph = std::string(vantry::icon_glyph("user-2").view());
  session.min_width = 960;
  out.first.push_back(std::move(session));
  out.second.push_back(endpoint_cell(*c));
  // The cell is left out until a round trip was measured, so a missing value is not shown as 0 ms.
  if (c->round_trip_ms) {
    korv::StatusCell trip;
    trip.text = fmt::format("{} ms", *c->round_trip_ms);
    trip.glyph = std::string(vantry::icon_glyph("timer").view());
    trip.min_width = 960;
    out.second.push_back(std::move(trip));
  }
  return out;
}

std::vector<korv::Problem> file_problems(const FileNotice& settings, const FileNotice& workspace) {
  std::vector<korv::Problem> out;
  // The detail line names the kept file first; the whole notice is the tooltip. A file that
  // could not be moved aside has only its notice.
  auto add = [&](const FileNotice& notice, std::string_view title, std::string_view file, std::string_view after) {
    if (!notice.text) return;
    korv::Problem p;
    p.title = std::string(title);
    p.detail = std::string(file);
    if (notice.kept) p.more.push_back(fmt::format("kept as {}; {}", notice.kept->filename().string(), after));
    p.more.push_back(*notice.text);
    p.severity = korv::Severity::error;
    out.push_back(std::move(p));
  };
  // The workspace comes first in the result, and a file without a notice text adds nothing, so the
  // list holds zero, one or two problems.
  add(workspace, "Saved OPC UA connections could not be read", "workspace.json", "the workspace started empty");
  add(settings, "OPC UA settings could not be read", "settings.json", "the defaults are used");
  return out;
}

std::vector<korv::Problem> notice_problems(const LiveModel& model) {
  std::vector<korv::Problem> out;
  for (const ConnectionNotice& n : model.notices) {
    korv::Problem p;
    p.connection = n.connection;
    p.title = n.title;
    p.detail = n.source;
    p.more.push_back(n.text);
    p.tab = page_panel(n.target);
    p.severity = n.severity;
    out.push_back(std::move(p));
  }
  return out;
}

// The shell's name for a site wins over the module's own; an id found in neither list is returned
// as it is, so the caller has a text to show even for an unknown site.
std::string site_name_of(const std::vector<korv::Site>& shell_sites, const std::vector<LiveSite>& own_sites,
                         std::string_view site) {
  auto shell = std::find_if(shell_sites.begin(), shell_sites.end(), [&](const korv::Site& s) { return s.id == site; });
  if (shell != shell_sites.end()) return shell->name;
  auto own = std::find_if(own_sites.begin(), own_sites.end(), [&](const LiveSite& s) { return s.id == site; });
  if (own != own_sites.end()) return own->name;
  return std::string(site);
}

// Changes the site of a saved profile and returns the store's own result. The fixture is refused
// before the store is looked at, and an id without a profile is answered as the bench simulator.
std::expected<void, std::string> move_saved_connection(ConnectionStore& store, bool fixture, std::string_view id,
                                                       std::string site_name) {
  if (fixture) return std::unexpected(std::string("the capture fixture's servers are not saved"));
  auto it = std::find_if(store.profiles.begin(), store.profiles.end(), [&](const Profile& p) { return p.id == id; });
  if (it == store.profiles.end()) return std::unexpected(std::string("the bench simulator is not a saved connection"));
  // The change is made on a copy, so the profile in the store stays as it was until
  // store_save_profile takes over.
  Profile moved = *it;
  moved.site = std::move(site_name);
  return store_save_profile(store, std::move(moved));
}

}  // namespace opc::ui
