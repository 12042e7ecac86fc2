// What the shell asks of an MQTT connection outside its pages: its explorer entry and whether
// it can be browsed, the row notes, the problems, the status cells, the breadcrumbs, moving a
// connection to a site, and its tag addresses.
#include "explorer/explorer_answers.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/client_certs.hpp"
#include "mqtt/host_port.hpp"
#include "problems/health.hpp"
#include "views/common/page_labels.hpp"
#include "tags/tag_address.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"
#include "store/broker_url.hpp"
#include "topicmap/maps_folder.hpp"
#include "topicmap/topic_map.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::PhaseTag;

// Combines saved profiles with live engine sessions into the records the shell displays. Most
// answers follow one path: find the profile, return something empty if it is not saved, then read
// the session inside model.read and build plain values there. Client certificates are fetched
// before that read and passed into it. Breadcrumbs and moving a connection work on the profile
// list alone, without the engine's model, and the move is the one operation here that changes and
// saves that list.
korv::RowNote note(std::string text, std::string glyph, korv::Tone tone) {
  korv::RowNote n = korv::row_note(std::move(glyph), std::nullopt, std::move(text), std::nullopt);
  n.tone = tone;
  return n;
}

// Gives the short badge for a failed session. Kinds without a case read "failed", the same word
// the caller uses when the session recorded no error.
std::string_view failure_word(mqtt::engine::SessionErrorKind kind) {
  switch (static_cast<std::uint8_t>(kind)) {
    case 1: return "TLS";
    case 2: return "refused";
    case 4: return "timeout";
    case 6: return "settings";
    default: return "failed";
  }
}

// "TLS 1.3", or "TLS" when the library named no version.
std::string tls_text(const mqtt::engine::TlsSummary& tls) { return tls.version.empty() ? std::string("TLS") : tls.version; }

korv::StatusCell status_cell(std::string text, std::optional<std::string> glyph, std::optional<float> min_width) {
  korv::StatusCell c;
  c.text = std::move(text);
  c.glyph = std::move(glyph);
  c.min_width = min_width;
  return c;
}

korv::RowNote live_plant_note(std::optional<std::string> action) {
  korv::RowNote n = note("Live plant: publishes ask for the topic", MQ_GLYPH("lock"), korv::Tone::neutral);
  n.action = std::move(action);
  return n;
}

}  // namespace

// A session that is not up gets just its phase note, plus a retry when it failed, and returns
// early. Health, transport and safety notes are reached only past those returns, and the
// connection summary comes last.
std::vector<korv::RowNote> connection_row_notes(const ConnectionsContext& c, const korv::ConnectionEntry& entry) {
  const MqttProfile* profile = c.find(entry.id);
  if (!profile) return {};
  const auto certs = c.client_certificate(*profile);
  return c.model.read([&](const mqtt::engine::MqttSharedModel& m) -> std::vector<korv::RowNote> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, profile->id);
    std::vector<korv::RowNote> out;
    // A closed session reads the same as none at all. Past this point s is not null, which the
    // rest of the callback relies on.
    if (!s || s->phase.tag == PhaseTag::Disconnected) {
      auto n = note("Not connected", MQ_GLYPH("unplug"), korv::Tone::neutral);
      n.badge = "offline";
      out.push_back(std::move(n));
      return out;
    }
    switch (s->phase.tag) {
      case PhaseTag::Connecting: out.push_back(note("Connecting\xE2\x80\xA6", MQ_GLYPH("loader-2"), korv::Tone::neutral)); return out;
      case PhaseTag::Reconnecting: {
        auto n = note(fmt::format("Reconnecting, attempt {}", s->phase.attempt), MQ_GLYPH("refresh-cw"), korv::Tone::warning);
        n.badge = "reconnecting";
        out.push_back(std::move(n));
        return out;
      }
      case PhaseTag::Failed: {
        auto n = note(s->last_error ? s->last_error->text : std::string("Connection failed"), MQ_GLYPH("alert-circle"),
                      korv::Tone::danger);
        n.badge = std::string(s->last_error ? failure_word(s->last_error->kind) : "failed");
        out.push_back(std::move(n));
        auto retry = note("Connect again", MQ_GLYPH("refresh-cw"), korv::Tone::neutral);
        retry.action_label = "Retry";
        // The action string carries the connection's id after the colon, so a profile with id "p1"
        // gives "connect:p1".
        retry.action = "connect:" + profile->id;
        out.push_back(std::move(retry));
        return out;
      }
      default: break;
    }
    const auto warnings = connection_health_warnings(*profile, s, certs, m.sim_status, c.now_ms);
    std::size_t count = 0;
    bool error = false;
    for (const auto& w : warnings) {
      // Info findings neither count nor colour the note. Two warnings and one info give "2
      // problems" in the warning tone; if one of the two were an error, the tone would be danger.
      if (w.severity == korv::Severity::info) continue;
      ++count;
      error = error || w.severity == korv::Severity::error;
    }
    if (count != 0)
      out.push_back(note(fmt::format("{} problem{}", count, count == 1 ? "" : "s"), MQ_GLYPH("alert-triangle"),
                         error ? korv::Tone::danger : korv::Tone::warning));
    if (!s->tls) out.push_back(note("No TLS: plain TCP", MQ_GLYPH("lock-open"), korv::Tone::neutral));
    if (profile->safety == SafetyLevel::live) out.push_back(live_plant_note(std::nullopt));
    if (profile->safety == SafetyLevel::read_only)
      out.push_back(note("Read-only: publishing is hidden", MQ_GLYPH("eye"), korv::Tone::neutral));
    // Reads for example "Connected · MQTT 5 · TLS 1.3"; the last part and its dot drop out when
    // the session has no TLS summary. The protocol level is the session's, not the profile's.
    out.push_back(note(fmt::format("{} \xC2\xB7 {}{}", profile->sim ? "Serving" : "Connected", s->is_v5 ? "MQTT 5" : "MQTT 3.1.1",
                                   s->tls_summary ? " \xC2\xB7 " + tls_text(*s->tls_summary) : std::string()),
                       "\xEE\x84\x9C", profile->sim ? korv::Tone::highlighted : korv::Tone::good_second));
    return out;
  });
}

std::vector<korv::Problem> module_problems(const ConnectionsContext& c, std::span<const korv::Problem> startup,
                                          std::span<const RefusedTopicMap> refused_maps) {
  // Start-up notices and refused maps stay in front in the order given. Only the health warnings
  // are sorted, so even an error among them is listed after these.
  std::vector<korv::Problem> out(startup.begin(), startup.end());
  for (const RefusedTopicMap& refused : refused_maps) out.push_back(refused_map_problem(refused));
  std::vector<std::vector<mqtt::engine::CertificateInfo>> certs;
  // One entry is pushed per profile, even an empty one, because certs[i] below has to belong to
  // c.profiles[i].
  for (const auto& p : c.profiles) certs.push_back(c.client_certificate(p));
  std::vector<korv::Problem> found = c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    std::vector<korv::Problem> list;
    for (std::size_t i = 0; i < c.profiles.size(); ++i) {
      // The session pointer is null for a profile without a session; such a profile is still
      // checked.
      auto w = connection_health_warnings(c.profiles[i], mqtt::engine::find_session_by_id(m.sessions, c.profiles[i].id),
                                          certs[i], m.sim_status, c.now_ms);
      std::move(w.begin(), w.end(), std::back_inserter(list));
    }
    return list;
  });
  // Stable, so warnings of equal severity keep the profile order. With a warning from A, then a
  // warning and an error from B, the result is B's error, A's warning, B's warning.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return korv::graver(a.severity, b.severity); });
  std::move(found.begin(), found.end(), std::back_inserter(out));
  // The Problems list shows the connection's name and the first further text under the title,
  // and the rest on hover: the detail (the file, the edge node, the certificate) goes first so
  // that every row names what it is about, unless that line names it already ("kept as
  // connections.json.broken-…").
  for (korv::Problem& p : out)
    if (!p.detail.empty() && (p.more.empty() || p.more.front().find(p.detail) == std::string::npos))
      p.more.insert(p.more.begin(), p.detail);
  return out;
}

// A null connection, or one that is not saved, gives empty cells. The protocol level comes from
// the profile, so the cell can be filled without a session too.
korv::StatusCells connection_status_cells(const ConnectionsContext& c, const korv::ConnectionEntry* connection) {
  korv::StatusCells out;
  const MqttProfile* profile = connection ? c.find(connection->id) : nullptr;
  if (!profile) return out;
  // A described client certificate in the profile is what makes the text say "mutual", as in
  // "mutual TLS 1.3". It is used only when the session has a TLS summary.
  const bool mutual = !c.client_certificate(*profile).empty();
  c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, profile->id);
    std::string security;
    if (s && s->tls_summary) {
      security = (mutual ? "mutual " : "") + tls_text(*s->tls_summary);
    } else {
      // With no TLS summary to go by, the saved URL decides. A URL that does not parse counts as
      // "no TLS".
      const auto url = parse_broker_url(profile->url);
      security = url && url->tls ? "TLS" : "no TLS";
    }
    const bool v311 = profile->version == mqtt::MqttVersion::V311;
    out.connection = fmt::format("{} \xC2\xB7 {}", v311 ? "MQTT 3.1.1" : "MQTT 5", security);
    if (s && s->phase.tag == PhaseTag::Connected) {
      out.first.push_back(status_cell(fmt::format("{:.1f} msg/s", mqtt::engine::topic_rate_per_s(*s, c.now_ms)),
                                      MQ_GLYPH("arrow-down"), std::nullopt));
      // The negotiated value wins because an MQTT 5 broker may impose its own keep-alive; the
      // profile's value stands in until there is one. With a latest round trip of 12 ms the cell
      // reads "keep-alive 60 s · 12 ms".
      const std::uint16_t keep_alive = s->negotiated ? s->negotiated->keep_alive : profile->keep_alive_s;
      std::string rtt = s->round_trips.empty() ? std::string() : fmt::format(" \xC2\xB7 {} ms", s->round_trips.back().ms);
      out.first.push_back(status_cell(fmt::format("keep-alive {} s{}", keep_alive, rtt), MQ_GLYPH("heart-pulse"), 960.0f));
    }
    return 0;
  });
  auto url = status_cell(profile->url, std::nullopt, std::nullopt);
  url.mono = true;
  out.second.push_back(std::move(url));
  out.protocol = "publishes ask for the topic";
  return out;
}

// Returns no crumbs for an unknown page name, or for a connection page whose connection is missing
// or not saved. Otherwise the order runs from broker to page to selected topic.
std::vector<korv::Crumb> page_breadcrumbs(const std::vector<MqttProfile>& profiles, const PageStates& pages, const korv::TabRef& tab) {
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return {};
  if (*kind == PageKind::map) {
    // A topic map belongs to no connection, so a map tab that names one, or that lacks an item,
    // gets no crumbs.
    if (tab.connection || !tab.item) return {};
    // A tab opened from a file names it "<map>.mqmap.yaml"; the crumb names the file once.
    const std::string map = topic_map_name_of_item(*tab.item).value_or(*tab.item);
    return {korv::Crumb{fmt::format("{}.mqmap.yaml", map), MQ_GLYPH("file-braces"), true}};
  }
  if (!tab.connection) return {};
  const auto saved = std::find_if(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == *tab.connection; });
  if (saved == profiles.end()) return {};
  const MqttProfile* profile = &*saved;
  std::vector<korv::Crumb> out;
  const auto url = parse_broker_url(profile->url);
  // A URL that cannot be parsed is shown as saved, with ":0" in place of a port.
  out.push_back(korv::Crumb{url ? mqtt::host_port_text(url->host, url->port) : fmt::format("{}:0", profile->url),
                            MQ_GLYPH("globe"), true});
  const PageLabel label = page_label(*kind);
  out.push_back(korv::Crumb{label.label, label.glyph, false});
  if (*kind == PageKind::topics) {
    auto it = pages.find({profile->id, PageKind::topics});
    if (it != pages.end()) {
      // The topic crumb needs a stored state of the topics type with a selection; a page not yet
      // in pages simply ends at the page crumb.
      if (const auto* topics = std::get_if<TopicsPageState>(&it->second); topics && topics->selected) {
        const std::string& t = *topics->selected;
        const auto slash = t.rfind('/');
        // Shows just the last level: "plant/line1/temp" becomes "temp", and a topic without a
        // slash is shown whole.
        out.push_back(korv::Crumb{slash == std::string::npos ? t : t.substr(slash + 1), MQ_GLYPH("rss"), true});
      }
    }
  }
  return out;
}

// An empty result means success; a string is the error.
std::optional<std::string> move_saved_connection(std::vector<MqttProfile>& profiles, const ProfilesSaver& save,
                                                 std::string_view connection, std::string_view site) {
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == connection; });
  if (it == profiles.end()) return std::string("no saved connection has this id");
  MqttProfile copy = clone_connection_profile(*it);
  // The list is updated before saving because save writes the list it is given, which must already
  // contain the new site.
  copy.site = std::string(site);
  *it = std::move(copy);
  if (auto saved = save(profiles); !saved) return saved.error();
  return std::nullopt;
}

std::vector<korv::TagDraft> connection_tag_choices(const ConnectionsContext& c, std::string_view connection) {
  if (!c.find(connection)) return {};
  return c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, connection);
    // Without a session the answer is an empty list, not an error. The choices are built inside
    // the read, while the session pointer is valid.
    return s ? session_address_choices(*s, connection) : std::vector<korv::TagDraft>{};
  });
}

// The connection argument plays no part in the result: the same text parses the same way whichever
// connection asks. A parse error is passed through unchanged.
std::expected<korv::TagAddress, std::string> parse_typed_address(std::string_view, std::string_view text) {
  auto address = parse_address_text(text);
  if (!address) return std::unexpected(std::move(address.error()));
  return korv::TagAddress{std::move(*address)};
}

std::vector<korv::ConnectionEntry> connection_entries(const ConnectionsContext& c) {
  std::vector<korv::ConnectionEntry> out;
  for (const auto& p : c.profiles) {
    korv::ConnectionEntry e;
    e.id = p.id;
    e.name = p.name;
    // Initials set in the profile win; otherwise they are derived from the name.
    e.initials = p.initials.empty() ? korv::name_initials(p.name) : p.initials;
    e.color = p.color;
    e.site = p.site;
    e.live_plant = p.safety == SafetyLevel::live;
    e.read_only = p.safety == SafetyLevel::read_only;
    e.kind = korv::kind_mqtt;
    // Each status is a separate read of the model, so entries in one list may reflect slightly
    // different moments.
    e.status = c.status(p.id);
    out.push_back(std::move(e));
  }
  return out;
}

// Topics already seen keep a connection browsable after its session drops, and a connected session
// is browsable before its first topic arrives.
bool can_browse_connection(const ConnectionsContext& c, const korv::ConnectionEntry& entry) {
  if (!c.find(entry.id)) return false;
  return c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, entry.id);
    return s && (!s->topics.empty() || s->phase.tag == PhaseTag::Connected);
  });
}

}  // namespace mqtt::ui
