/*
 * Turns the state of one connection into a sorted list of problems. The entry point makes a
 * Warnings collector and passes it through the checks, which read the session record and append
 * entries without depending on each other's results. Each entry carries an action string made of a
 * kind, the connection id and sometimes a further name, such as "topic:{id}:{name}", that tells
 * where its Open action leads. Times are in milliseconds and are compared with the now_ms the
 * caller gives, so the checks read no clock themselves.
 */
#include "problems/health.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "korv/text/durations.hpp"
#include "model/client_certs.hpp"
#include "model/text/formats.hpp"
#include "mqtt/packet.hpp"
#include "mqtt/reason.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {
namespace {

using korv::Severity;
using mqtt::engine::PhaseTag;

// Collects the entries for one connection. The id is a reference to the caller's string, so a
// Warnings must not outlive the profile it was made from.
struct Warnings {
  const std::string& id;
  std::vector<korv::Problem> list;

  void add(std::string title, std::string detail, std::string more, std::string action, korv::Severity severity) {
    korv::Problem p;
    p.connection = id;
    p.title = std::move(title);
    p.detail = std::move(detail);
    p.more.push_back(std::move(more));
    p.action = korv::ProblemAction{"Open", std::move(action)};
    p.severity = severity;
    list.push_back(std::move(p));
  }
};

std::string ago(std::int64_t now_ms, std::int64_t at_ms) { return korv::age_text(now_ms - at_ms); }

// "setpoint -18.0, mode \"auto\"" of a retained command's payload, or none when it does not decode.
std::optional<std::string> command_metrics(const mqtt::engine::TopicEntry& topic) {
  if (!topic.last) return std::nullopt;
  auto payload = mqtt::sparkplug::read_sparkplug_payload(topic.last->payload);
  if (!payload) return std::nullopt;
  std::string out;
  for (const auto& m : payload->metrics) {
    if (!out.empty()) out += ", ";
    const std::uint32_t type = m.datatype && *m.datatype < 35 ? *m.datatype : 255;
    // A null metric, or one without a value, keeps this empty and is still listed by name, so the
    // text covers the whole payload. A metric without a name shows as "?".
    std::optional<mqtt::sparkplug::SparkplugValue> value;
    if (!m.is_null && m.value) value = mqtt::sparkplug::metric_typed_value(m, std::nullopt);
    out += fmt::format("{} {}", m.name.value_or("?"), metric_value_cell(value, type).text);
  }
  return out;
}

void check_client_certs(Warnings& w, const std::vector<mqtt::engine::CertificateInfo>& certs, std::int64_t now_ms) {
  for (const auto& cert : certs) {
    const auto days = cert_days_left(cert.not_after_ms, now_ms);
    // With 30 days left nothing is added, 29 down to 1 give a warning with the count, and 0 or
    // less gives the expired error.
    if (days >= 30) continue;
    std::string more = fmt::format("Valid to {}; the TLS handshake fails after that", date_ms(cert.not_after_ms));
    if (days > 0)
      w.add(fmt::format("Client certificate expires in {} days", days), dn_common_name(cert.subject), std::move(more),
            "certs:" + w.id, Severity::warning);
    else
      w.add("Client certificate expired", dn_common_name(cert.subject), std::move(more), "certs:" + w.id, Severity::error);
  }
}

void check_retained_commands(Warnings& w, const mqtt::engine::MqttSessionRecord& s) {
  for (const auto& [name, topic] : s.topics) {
    if (!topic.retained_command) continue;
    // A retained command whose topic does not parse as Sparkplug gets no entry, since the title
    // and the detail need the parsed parts.
    const auto parsed = mqtt::sparkplug::parse_sparkplug_topic(name);
    if (!parsed) continue;
    // The levels after "spBv1.0/{group}/".
    std::string_view rest = name;
    // Each turn cuts one level off the front: "spBv1.0/Plant/NCMD/Edge1" becomes
    // "Plant/NCMD/Edge1" and then "NCMD/Edge1". A name that runs out of slashes ends as an empty
    // view. The view points into the map's key, so it is copied into a string for the entry.
    for (int i = 0; i < 2; ++i) {
      const auto slash = rest.find('/');
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // This general text stays when the payload is missing or does not decode. Otherwise it is
    // replaced by one that lists the metrics and names the device, or the edge node when the topic
    // has no device level.
    std::string more = "Replayed to the edge node on every reconnect";
    if (auto metrics = command_metrics(topic))
      more = fmt::format("Replayed to the gateway on every reconnect: {} for {}", *metrics,
                         parsed->device ? *parsed->device : parsed->edge_node);
    w.add(fmt::format("Retained command on a Sparkplug {} topic", mqtt::sparkplug::message_type_name(parsed->message_type)),
          std::string(rest), std::move(more), fmt::format("topic:{}:{}", w.id, name), Severity::error);
  }
}

void check_sparkplug(Warnings& w, const mqtt::engine::MqttSessionRecord& s, std::int64_t now_ms) {
  for (const auto& [key, node] : s.sparkplug.nodes) {
    const std::string target = fmt::format("sparkplug:{}:{}", w.id, node.edge_node);
    // A dead node gives one entry and its devices are not looked at, so a single NDEATH does not
    // fill the list with its devices. A node that is offline without a recorded death gets neither
    // the death entry nor the device checks.
    if (!node.online && node.died_ms) {
      w.add("Edge node dead (NDEATH)", node.edge_node,
            fmt::format("bdSeq {} \xC2\xB7 its device metrics are stale",
                        node.bd_seq ? fmt::format("{}", *node.bd_seq) : std::string("?")),
            target, Severity::warning);
    } else if (node.online) {
      for (const auto& [name, device] : node.devices) {
        if (device.online || !device.died_ms) continue;  // no DBIRTH seen yet is not a death
        const std::int64_t died = device.died_ms ? static_cast<std::int64_t>(*device.died_ms) : now_ms;
        // A device that never sent data falls back to its time of death, so both ages in the text
        // come out the same.
        const std::int64_t last = device.last_data_ms ? static_cast<std::int64_t>(*device.last_data_ms) : died;
        w.add("Device dead (DDEATH): metrics stale", fmt::format("{}/{}", node.edge_node, device.device),
              fmt::format("{} ago \xC2\xB7 last data {} ago", ago(now_ms, died), ago(now_ms, last)),
              fmt::format("sparkplug:{}:{}", w.id, device.device), Severity::warning);
      }
    }
    // Reported whether the node is online or not, and a gap takes precedence over a rebirth
    // reason, so a node gets at most one of the two. The last gap in the list stands for all of
    // them.
    if (!node.gaps.empty()) {
      const auto& gap = node.gaps.back();
      // A gap counts as a warning for its first ten minutes and as a note from then on: an age of
      // 540000 ms is a warning, 600000 ms is info. The entry stays as long as the node keeps the
      // gap.
      const std::int64_t age = now_ms - static_cast<std::int64_t>(gap.at_ms);
      w.add(fmt::format("Sparkplug seq gap: {} message{} lost", gap.missed, gap.missed == 1 ? "" : "s"),
            fmt::format("{} \xC2\xB7 seq {} \xE2\x86\x92 {}", node.edge_node, gap.expected, gap.got),
            fmt::format("{} ago \xC2\xB7 found by {}", korv::age_text(age), gap.message), target,
            age < 600'000 ? Severity::warning : Severity::info);
    } else if (node.rebirth_reason) {
      w.add("Edge node needs a rebirth", node.edge_node, *node.rebirth_reason, target, Severity::info);
    }
  }
}

void check_broker_certificate(Warnings& w, const mqtt::engine::MqttSessionRecord& s, std::int64_t now_ms) {
  if (!s.tls_summary || s.tls_summary->peer_certificates.empty()) return;
  // The first certificate of the chain is the broker's own, and the ones after it are not judged.
  const auto& leaf = s.tls_summary->peer_certificates.front();
  const auto days = cert_days_left(leaf.not_after_ms, now_ms);
  if (days < 30)
    w.add(fmt::format("Broker certificate expires in {} days", days), dn_common_name(leaf.subject),
          fmt::format("Valid to {}", date_ms(leaf.not_after_ms)), "certs:" + w.id, Severity::warning);
  // Tested apart from the expiry, so one certificate can give both entries.
  if (s.tls_summary->verification_off)
    w.add("Broker certificate not verified", dn_common_name(leaf.subject),
          "Verification is off: any machine at that address gets the password", "edit:" + w.id, Severity::warning);
}

void check_flow(Warnings& w, const MqttProfile& profile, const mqtt::engine::MqttSessionRecord& s,
                const std::optional<mqtt::engine::MqttSimStatus>& sim) {
  // Flow control is judged from the simulator's own client table, so this needs a simulator
  // profile, a status with clients and a session that got its CONNACK.
  if (!profile.sim || !sim || sim->clients.empty() || !s.connack) return;
  // The negotiated id comes first because a broker may assign one that differs from what was asked
  // for. Before negotiation the requested id is used, and the profile's only when there is no
  // request either.
  const std::string& client_id = s.negotiated ? s.negotiated->client_id
                                 : s.connect_request ? s.connect_request->client_id
                                                     : profile.client_id;
  const auto it = std::find_if(sim->clients.begin(), sim->clients.end(),
                               [&](const auto& c) { return c.client_id == client_id; });
  // An entry needs messages queued at the broker or acknowledgements held back by this session. A
  // client with messages in flight but neither of these is working normally and adds nothing.
  if (it == sim->clients.end() || (it->queued == 0 && !s.acks_held)) return;
  w.add("Receive Maximum reached", fmt::format("{} of {} in flight", it->inflight, it->receive_maximum),
        fmt::format("The broker holds {} QoS 1 messages", it->queued), fmt::format("open:{}:sim", w.id), Severity::warning);
}

void check_limits(Warnings& w, const mqtt::engine::MqttSessionRecord& s) {
  std::size_t storm = 0;
  // The topics are ordered by name, so lower_bound lands on the first one with the prefix and the
  // loop can stop at the first without it, which spares a walk over the whole map.
  for (auto it = s.topics.lower_bound("bench/storm/"); it != s.topics.end() && it->first.starts_with("bench/storm/"); ++it)
    ++storm;
  // 99 topics add nothing, 100 add one note for the whole branch.
  if (storm >= 100)
    w.add(fmt::format("{} retained messages", storm), "bench/storm/#", "Every new subscriber receives all of them at once",
          fmt::format("open:{}:topics", w.id), Severity::info);
  // With 60 s requested and 30 s negotiated the title says 30 s and the text 60 s. Equal values
  // add nothing.
  if (s.connect_request && s.connack && s.negotiated && s.negotiated->keep_alive != s.connect_request->keep_alive)
    w.add(fmt::format("Keep-alive revised to {} s", s.negotiated->keep_alive), "CONNACK Server Keep Alive",
          fmt::format("Requested {} s", s.connect_request->keep_alive), fmt::format("open:{}:session", w.id), Severity::info);
  for (const auto& sub : s.subscription_rows) {
    // MQTT 5 does not allow 0 as a subscription identifier, so 0 in the target cannot clash with a
    // real one.
    const std::string target = fmt::format("subs:{}:{}", w.id, sub.identifier.value_or(0));
    const std::uint8_t requested = static_cast<std::uint8_t>(sub.options.qos);
    // A granted code is the QoS the broker gave: 2 requested with code 1 is a downgrade, while 1
    // requested with code 1 is not. A row without a code is skipped.
    if (sub.state == mqtt::engine::SubscriptionState::Granted && sub.code && *sub.code < requested) {
      w.add(fmt::format("Maximum QoS {}: a QoS {} subscription was downgraded", *sub.code, requested), sub.filter,
            fmt::format("SUBACK granted QoS {}", *sub.code), target, Severity::info);
    } else if (sub.state == mqtt::engine::SubscriptionState::Refused) {
      // A refusal recorded without a code is shown as 0x80. The name is looked up by protocol
      // version, because 3.1.1 and 5 do not share one set of codes.
      const std::uint8_t code = sub.code.value_or(0x80);
      w.add(fmt::format("Subscription refused: 0x{:02X} {}", code,
                        mqtt::reason_code_name(code, 9, s.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311)),
            sub.filter,
            sub.reason_string ? fmt::format("Nothing arrives on this filter \u00b7 \"{}\"", *sub.reason_string)
                              : std::string("Nothing arrives on this filter"),
            target, Severity::warning);
    }
  }
}

}  // namespace

std::vector<korv::Problem> connection_health_warnings(const MqttProfile& profile,
                                                      const mqtt::engine::MqttSessionRecord* session,
                                                      const std::vector<mqtt::engine::CertificateInfo>& client_certs,
                                                      const std::optional<mqtt::engine::MqttSimStatus>& sim,
                                                      std::int64_t now_ms) {
  Warnings w{profile.id, {}};
  check_client_certs(w, client_certs, now_ms);
  if (session) {
    const auto& s = *session;
    // A failure that will not be retried is an error, since the connection stays down until
    // someone acts; one that will be retried is a warning.
    if (s.phase.tag == PhaseTag::Failed && s.last_error)
      w.add("Connection failed", s.url, s.last_error->text, "session:" + profile.id,
            s.last_error->no_retry ? Severity::error : Severity::warning);
    check_retained_commands(w, s);
    check_sparkplug(w, s, now_ms);
    check_broker_certificate(w, s, now_ms);
    // Hidden while connected, so a disconnect from before a successful reconnect is no longer
    // reported.
    if (s.phase.tag != PhaseTag::Connected && s.broker_disconnect) {
      const auto& d = *s.broker_disconnect;
      w.add(fmt::format("The broker disconnected: 0x{:02X} {}", d.code, d.reason_name), s.url,
            d.reason_string ? *d.reason_string
                            : fmt::format("{} ago", ago(now_ms, static_cast<std::int64_t>(d.time_ms))),
            "session:" + profile.id, Severity::warning);
    }
    check_flow(w, profile, s, sim);
    check_limits(w, s);
  }
  // The sort has to be stable: entries of equal severity keep the order in which the checks added
  // them.
  std::stable_sort(w.list.begin(), w.list.end(), [](const auto& a, const auto& b) { return korv::graver(a.severity, b.severity); });
  // The list is a member of w, not a local of its own, so without the move it would be copied.
  return std::move(w.list);
}

}  // namespace mqtt::ui
