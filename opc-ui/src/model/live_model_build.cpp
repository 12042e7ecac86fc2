/*
 * Assembles the whole live model in one pass. Sites come first because connections refer to them
 * by index, then the bench and the saved profiles, and last the notices and certificates. For a
 * connection with an engine record the node index is built just before live_connection_model,
 * which reads it from the caches. The engine connection numbers met on the way decide which cache
 * entries survive. keep_rows works in the other direction and moves rows out of a model back into
 * the caches.
 */
#include "model/live_model_build.hpp"

#include <algorithm>

#include "korv/records.hpp"
#include "korv/text/unicode.hpp"
#include "opc/pki/pki_store.hpp"
#include "model/certificate_job.hpp"
#include "model/connection_texts.hpp"
#include "model/node_index.hpp"
#include "model/notices.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

// A name whose slug comes out empty still gets an id.
std::string site_id(std::string_view name) {
  std::string id = slugify(name);
  return id.empty() ? std::string("site") : id;
}

// Names match regardless of ASCII case. An unknown name gives 0, the first site, and so does an
// empty list, so the result is not proof that the site exists.
std::uint64_t site_index(const std::vector<LiveSite>& sites, std::string_view name) {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (korv::text::ascii_iequals(sites[i].name, name)) return i;
  }
  return 0;
}

}  // namespace

void LiveCaches::keep_only(const std::vector<std::uint32_t>& running) {
  auto gone = [&](std::uint32_t conn) { return std::find(running.begin(), running.end(), conn) == running.end(); };
  std::erase_if(sessions, [&](const auto& e) { return gone(e.first); });
  std::erase_if(alarms, [&](const auto& e) { return gone(e.first); });
  std::erase_if(indexes, [&](const auto& e) { return gone(e.first); });
  // Row entries are keyed by the connection's text id and the subscription, so the engine's number
  // is read from the value here and not from the key.
  std::erase_if(rows, [&](const auto& e) { return gone(e.second.conn); });
}

// Hands the row lists of a model back to the cache entries they belong to. The rows are moved, so
// this is for connections whose rows are no longer needed.
void LiveCaches::keep_rows(std::vector<LiveConnection>& connections) {
  for (LiveConnection& c : connections) {
    for (SubscriptionModel& sub : c.subscriptions) {
      auto it = rows.find(RowKey{c.id, sub.id});
      // Rows the cache already holds are not overwritten, and a list whose length differs from the
      // entry's stamps is left alone, so rows and stamps stay equal in number.
      if (it == rows.end() || !it->second.rows.empty() || sub.rows.size() != it->second.stamps.size()) continue;
      it->second.rows = std::move(sub.rows);
      sub.rows.clear();
    }
  }
}

namespace {

// "to 2027-03-01 · SHA-1 AB:CD:EF:01...": the end of validity and the thumbprint's first four
// bytes, which fit the panel's one line.
std::string certificate_row_detail(const CertificateText& text) {
  std::string prefix;
  std::size_t groups = 0;
  for (char c : text.sha1) {
    // The fourth colon ends the copy before it is added; a text with fewer colons is copied whole.
    if (c == ':' && ++groups == 4) break;
    prefix.push_back(c);
  }
  return "to " + text.valid_to + " \u00b7 SHA-1 " + prefix + "...";
}

}  // namespace

CertificateRow own_certificate_row(const std::optional<CertificateSummary>& own, bool making) {
  CertificateRow row;
  // Whether a certificate is being made matters only while there is none; an existing one is shown
  // even during the making.
  if (!own) {
    row.subject = "CN=Korvel";
    row.detail = making ? std::string(certificate_making_text) : std::string("urn:korvel:client");
    return row;
  }
  const CertificateText text = certificate_summary(*own);
  row.subject = text.subject;
  row.detail = certificate_row_detail(text);
  return row;
}

CertificateRow stored_certificate_row(const StoredCertificate& certificate, std::optional<std::string> connection) {
  const CertificateText text = certificate_summary(certificate.summary);
  CertificateRow row;
  row.subject = text.subject;
  row.detail = certificate_row_detail(text);
  row.extra = std::move(connection);
  row.flag = certificate.store == CertificateStore::Rejected ? 1 : 0;
  row.kind = certificate.store;
  return row;
}

namespace {

// The saved connection a stored certificate belongs to: the one whose session was sent it, else
// the one that last trusted its thumbprint (`sha1` normalised).
std::optional<std::string> certificate_connection(const StoredCertificate& certificate, std::string_view sha1,
                                                  const std::vector<LiveSession>& sessions, const EngineModel& engine,
                                                  const ConnectionStore& store) {
  // Sessions are compared by the certificate's full DER bytes and come first. The profile's
  // thumbprint is normalised before the comparison, because `sha1` already is and a difference in
  // writing would hide a match.
  for (const LiveSession& session : sessions) {
    const ConnectionRecord* record = engine.find(session.conn);
    if (record != nullptr && record->server_certificate && record->server_certificate->der == certificate.summary.der)
      return session.profile_id;
  }
  for (const Profile& profile : store.profiles)
    if (profile.last_trusted_thumbprint && normalise_thumbprint(*profile.last_trusted_thumbprint) == sha1)
      return profile.id;
  return std::nullopt;
}

// The stored certificates' rows, their texts made once per published list.
void stored_certificate_rows(const EngineModel& engine, const std::vector<LiveSession>& sessions,
                             const ConnectionStore& store, CertificateRowsCache& cache, std::vector<CertificateRow>& out) {
  // Making the texts again is tied to the engine's published value, not to the list's content, so
  // a changed list shows up only when that value changes too.
  if (cache.published != engine.stored_certificates_published) {
    cache.published = engine.stored_certificates_published;
    cache.rows.clear();
    cache.sha1.clear();
    for (const StoredCertificate& c : engine.stored_certificates) {
      // The connection is left out of the cached row, as it depends on sessions and profiles,
      // which can change while the list stays the same.
      cache.rows.push_back(stored_certificate_row(c, std::nullopt));
      cache.sha1.push_back(normalise_thumbprint(c.summary.sha1_thumbprint));
    }
    ++cache.builds;
  }
  // Rows, thumbprints and the engine's certificates are matched by position; the connection is set
  // on the copy in `out`, not on the cached row.
  for (std::size_t i = 0; i < cache.rows.size() && i < engine.stored_certificates.size(); ++i) {
    out.push_back(cache.rows[i]);
    out.back().extra = certificate_connection(engine.stored_certificates[i], cache.sha1[i], sessions, engine, store);
  }
}

}  // namespace

void sort_connections_by_site(std::vector<LiveConnection>& connections) {
  // The stable sort keeps the order of insertion within a site: the bench first, then the profiles
  // as the store lists them.
  std::stable_sort(connections.begin(), connections.end(),
                   [](const LiveConnection& a, const LiveConnection& b) { return a.site < b.site; });
}

LiveModel build_live_model(const LiveBuildInputs& in, LiveCaches& caches) {
  // These give the references below something to refer to when no list was passed, and being
  // static they outlive the call.
  static const std::vector<LiveSession> no_sessions;
  static const ConnectionStore no_store;
  const auto& sessions = in.sessions != nullptr ? *in.sessions : no_sessions;
  const auto& store = in.store != nullptr ? *in.store : no_store;
  LiveModel model;
  model.message = in.message;

  const LiveSession* bench_session = find_live_session(sessions, bench_connection_id);
  // An endpoint is enough to list the bench before it has a session.
  const bool bench_listed = in.bench_in_use && (bench_session != nullptr || in.bench_endpoint.has_value());
  if (bench_listed) {
    const bool stored_bench = std::any_of(store.sites.begin(), store.sites.end(),
                                          [](const std::string& s) { return korv::text::ascii_iequals(s, "bench"); });
    // A stored site named bench, in whatever letter case, is used instead of adding a second one;
    // otherwise "Bench" goes ahead of the stored sites.
    if (!stored_bench) model.sites.push_back({site_id("Bench"), "Bench"});
  }
  for (const auto& name : store.sites) model.sites.push_back({site_id(name), name});

  std::vector<std::uint32_t> running;
  // A null result covers no session, no engine and no record for the session's connection, so
  // callers need one test.
  auto engine_record = [&](const LiveSession* session) -> const ConnectionRecord* {
    if (session == nullptr || in.engine == nullptr) return nullptr;
    return in.engine->find(session->conn);
  };

  if (bench_listed) {
    ConnectionFacts facts;
    facts.id = std::string(bench_connection_id);
    facts.name = std::string(bench_connection_name);
    facts.initials = korv::name_initials(facts.name);
    facts.site = site_index(model.sites, "bench");
    facts.color = bench_color;
    facts.bench = true;
    if (bench_session != nullptr) {
      // A bench session without an engine record adds no connection to this build, unlike a saved
      // profile, which is listed either way.
      if (const ConnectionRecord* record = engine_record(bench_session)) {
        running.push_back(record->conn.value);
        build_node_index(caches, *bench_session, *record);
        model.connections.push_back(live_connection_model(caches, bench_session, record, facts, nullptr, in.clock));
      }
    } else {
      LiveConnection c = live_connection_model(caches, nullptr, nullptr, facts, nullptr, in.clock);
      // Without a session the bench is listed only because the endpoint is set, so it holds a
      // value here. With neither record nor profile the connection came back without an address,
      // which is filled in now.
      c.endpoint_url = *in.bench_endpoint;
      HostPort split = endpoint_host_port(c.endpoint_url);
      c.host = std::move(split.host);
      c.port = split.port;
      model.connections.push_back(std::move(c));
    }
  }

  for (const Profile& profile : store.profiles) {
    const ConnectionFacts facts = profile_facts(profile, site_index(model.sites, profile.site));
    const LiveSession* session = find_live_session(sessions, profile.id);
    const ConnectionRecord* record = engine_record(session);
    if (record != nullptr) {
      running.push_back(record->conn.value);
      build_node_index(caches, *session, *record);
      model.connections.push_back(live_connection_model(caches, session, record, facts, &profile, in.clock));
    } else {
      // A session the engine has no record for is not passed on, so the connection is built from
      // the profile and its facts alone.
      model.connections.push_back(live_connection_model(caches, nullptr, nullptr, facts, &profile, in.clock));
    }
  }

  // Has to wait until both loops have filled `running`; a connection missing from it would lose
  // its cached session, alarms, index and rows.
  caches.keep_only(running);
  sort_connections_by_site(model.connections);
  model.notices = connection_notices(model.connections);
  // With no connections and no certificate in the making, the own certificate gets no row; the
  // stored ones are added regardless.
  if (!model.connections.empty() || in.certificate_making) {
    model.certificates.push_back(
        own_certificate_row(in.engine != nullptr ? in.engine->own_certificate : std::optional<CertificateSummary>(),
                            in.certificate_making));
  }
  if (in.engine != nullptr) stored_certificate_rows(*in.engine, sessions, store, caches.certificates, model.certificates);
  return model;
}

}  // namespace opc::ui
