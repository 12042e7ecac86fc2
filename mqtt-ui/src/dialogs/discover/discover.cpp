// The Discover MQTT brokers dialog.
#include "dialogs/discover/discover.hpp"

#include <algorithm>
#include <chrono>
#include <source_location>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/rows.hpp"
#include "model/text/formats.hpp"
#include "views/common/glyph.hpp"
#include "views/page_key.hpp"
#include "store/broker_url.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "views/common/draw.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::BrokerSource;
using mqtt::engine::DiscoveredBroker;
using namespace std::chrono_literals;

// Compares every address of one answer with every address of the other and stops at the first
// equal pair. The family flag is compared along with the bytes, so an IPv4 and an IPv6 address
// never match each other. If either list is empty the result is false, which leaves
// merge_discovered with only its source, name and port test.
bool shares_address(const DiscoveredBroker& a, const DiscoveredBroker& b) {
  return std::any_of(a.addresses.begin(), a.addresses.end(), [&](const mqtt::engine::IpAddress& x) {
    return std::any_of(b.addresses.begin(), b.addresses.end(),
                       [&](const mqtt::engine::IpAddress& y) { return x.v6 == y.v6 && x.bytes == y.bytes; });
  });
}

// Folds only A to Z, so the result doesn't depend on the locale, and bytes outside that range must
// match exactly: "Plant-PC" equals "plant-pc". The size test has to come first, because this form
// of std::equal takes its length from a alone and would read past the end of a shorter b.
bool same_ascii(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool loopback(const mqtt::engine::IpAddress& a) {
  if (!a.v6) return a.bytes[0] == 127;
  return std::all_of(a.bytes.begin(), a.bytes.begin() + 15, [](std::uint8_t b) { return b == 0; }) && a.bytes[15] == 1;
}

// The return after the switch covers a value outside the enumerators; the switch has no default.
const char* source_text(BrokerSource source) {
  switch (source) {
    case BrokerSource::Mdns: return "mDNS";
    case BrokerSource::ThisComputer: return "this computer";
    case BrokerSource::Simulator: return "simulator";
  }
  return "simulator";
}

}  // namespace

// Takes the first entry that matches and either replaces it whole or drops the new answer; the
// addresses and properties of the two are not combined. For example, a probe answer from this
// computer that shares port 1883 and an address with an mDNS entry is dropped, while the same two
// arriving in the other order leave the mDNS one in place.
void merge_discovered(std::vector<DiscoveredBroker>& brokers, DiscoveredBroker found) {
  auto same = std::find_if(brokers.begin(), brokers.end(), [&](const DiscoveredBroker& b) {
    if (b.source == found.source && b.name == found.name && b.port == found.port) return true;
    return b.port == found.port && shares_address(b, found);
  });
  // The comparison relies on the order of the BrokerSource enumerators, so reordering them changes
  // which answer wins. Because equal sources also replace, a repeated answer refreshes its row
  // instead of adding a second one.
  if (same == brokers.end()) brokers.push_back(std::move(found));
  else if (found.source <= same->source) *same = std::move(found);
  // A replacement can change the source or name the list is sorted by, so the sort follows every
  // merge and not just an append. Rows may therefore change index between frames.
  if (brokers.size() >= 2) mqtt::engine::sort_discovered_brokers(brokers);
}

// The result points into the caller's profiles, so it holds only as long as that list is
// unchanged. A profile whose URL doesn't parse is skipped, and the port must agree before any host
// is compared.
const MqttProfile* saved_match(const DiscoveredBroker& broker, std::span<const MqttProfile> profiles) {
  for (const MqttProfile& p : profiles) {
    const auto url = parse_broker_url(p.url);
    if (!url || url->port != broker.port) continue;
    // Host names are compared without regard to case, but an empty broker host is left to the
    // address tests below. Those compare the URL's host exactly with the address text, or with
    // "localhost" for a loopback address.
    if (!broker.host.empty() && same_ascii(url->host, broker.host)) return &p;
    for (const auto& a : broker.addresses) {
      if (a.text() == url->host) return &p;
      if (url->host == "localhost" && loopback(a)) return &p;
    }
  }
  return nullptr;
}

// Starts from the defaults of a new profile and overwrites only what the search found out, so
// everything else in the form keeps its default value.
MqttConnectionForm form_for_broker(const DiscoveredBroker& broker, std::span<const korv::Site> sites) {
  MqttConnectionForm form = new_profile_with_defaults(sites.empty() ? std::string("bench") : sites.front().id);
  form.section = ConnectionSection::broker;
  // An mDNS answer carries a service name that can stand alone as the connection's name; for the
  // other sources the name gets "Broker on " in front.
  form.texts.name = broker.source == BrokerSource::Mdns ? broker.name : "Broker on " + broker.name;
  form.texts.url = mqtt::engine::discovered_broker_url(broker);
  auto version = mqtt::engine::find_name_ignore_case(broker.properties, "version");
  if (!version) version = mqtt::engine::find_name_ignore_case(broker.properties, "mqtt");
  // Only the first character decides: "3.1.1" and "3" give MQTT 3.1.1, while "5", an empty text or
  // no entry at all give MQTT 5. An empty "version" entry still counts as found, so "mqtt" is not
  // consulted then.
  form.version =
      version && !version->empty() && version->front() == '3' ? mqtt::MqttVersion::V311 : mqtt::MqttVersion::V5;
  return form;
}

// Runs at the start of each frame, before the rows are drawn, so the list stays fixed while
// discover_dialog walks it.
bool drain_discovery(DiscoverDialogState& state) {
  // Without an event channel nothing can arrive, so both halves of the search are marked done. The
  // first such call reports a change and later ones don't, which keeps the dialog from asking for
  // a repaint in every frame.
  if (!state.discovery.events) {
    const bool changed = !state.mdns_done || !state.probe_done;
    state.mdns_done = state.probe_done = true;
    return changed;
  }
  bool changed = false;
  // try_receive hands out one waiting event at a time, and the loop goes on until it yields none.
  // A failure only stores its text: mdns_done waits for its own event, and the probe's answers are
  // still taken.
  while (auto event = state.discovery.events->try_receive()) {
    changed = true;
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, mqtt::engine::discovery::Found>) merge_discovered(state.discovery.brokers, std::move(e.broker));
          else if constexpr (std::is_same_v<E, mqtt::engine::discovery::Failed>) state.mdns_error = e.text;
          else if constexpr (std::is_same_v<E, mqtt::engine::discovery::MdnsDone>) state.mdns_done = true;
          else state.probe_done = true;
        },
        *event);
  }
  return changed;
}

// Draws from the state as drained at the top of the frame and collects the clicks. Building a new
// form and deciding whether to stay open wait until kit_dialog has returned.
DiscoverOutcome discover_dialog(DiscoverDialogState& state, std::span<const MqttProfile> profiles,
                                std::span<const korv::Site> sites, std::vector<korv::WorkbenchRequest>& requests,
                                korv::Gui& gui) {
  if (drain_discovery(state)) gui.request_repaint();
  const bool done = state.mdns_done && state.probe_done;
  // Events on the channel are seen only when a frame drains it, so while the search runs a frame
  // is requested every 100 ms. Once both halves are done the polling stops.
  if (!done) gui.repaint_after(100ms, std::source_location::current());
  const vantry::Palette pal = vantry::kit_theme();
  DiscoverOutcome out;
  std::optional<std::size_t> new_from;
  bool close_clicked = false, closing = false;
  vantry::DialogSettings settings;
  settings.id = "mq-discover";
  settings.title = "Discover MQTT brokers";
  settings.width = dialog_width(600);
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        if (!done) {
          vantry::TextJob job;
          job.add("Searching ", vantry::proportional(12), pal[vantry::Role::text_muted]);
          job.add("_mqtt._tcp", vantry::monospace(12), pal[vantry::Role::text]);
          job.add(" and ", vantry::proportional(12), pal[vantry::Role::text_muted]);
          job.add("_secure-mqtt._tcp", vantry::monospace(12), pal[vantry::Role::text]);
          job.add(" over mDNS, and probing this computer\u2026", vantry::proportional(12), pal[vantry::Role::text_muted]);
          wrapped_job(std::move(job));
        } else if (!state.discovery.brokers.empty()) {
          // The cast drops fractions of a second: a limit of 4500 ms would read "searched for 4
          // s".
          const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state.discovery.time_limit).count();
          painted_text(fmt::format("{} found \u00b7 searched for {} s", state.discovery.brokers.size(), seconds),
                       vantry::proportional(12), pal[vantry::Role::text_muted]);
        } else {
          painted_text("No MQTT broker answered", vantry::kit_font(13), pal[vantry::Role::text]);
          painted_text("Searched _mqtt._tcp, _secure-mqtt._tcp and ports 1883, 8883 on this computer.",
                       vantry::proportional(12), pal[vantry::Role::text_muted]);
        }
        if (state.mdns_error)
          painted_text("mDNS did not run: " + *state.mdns_error, vantry::proportional(12), pal[vantry::Role::warning]);
        for (std::size_t i = 0; i < state.discovery.brokers.size(); ++i) {
          const DiscoveredBroker& b = state.discovery.brokers[i];
          // Rows repeat the same button labels, and ImGui derives a widget's identity from its
          // label and the ID stack. The row index keeps two "Open" buttons apart; each PushID
          // needs the PopID at the end of the row.
          ImGui::PushID(static_cast<int>(i));
          ImGui::BeginGroup();
          icon_label(b.secure ? MQ_GLYPH("lock") : MQ_GLYPH("lock-open"), b.name, pal[vantry::Role::text]);
          ImGui::SameLine(0, 0);
          painted_text(fmt::format(" \u00b7 {}", source_text(b.source)), vantry::proportional(12),
                       pal[vantry::Role::text_faint]);
          painted_text(mqtt::engine::discovered_broker_url(b), vantry::monospace(12), pal[vantry::Role::text_muted]);
          // Shown only when the broker gave a host name, that name doesn't resolve here and there
          // is an address to use in its place.
          if (!b.host.empty() && !b.host_resolves && !b.addresses.empty())
            painted_text(fmt::format("{} does not resolve on this computer: the address mDNS gave is used", b.host),
                         vantry::proportional(12), pal[vantry::Role::text_faint]);
          if (!b.properties.empty()) {
            std::string txt;
            // Entries are joined with single spaces, and the first gets none in front: two entries
            // read "version=5 path=/mqtt".
            for (const auto& [k, v] : b.properties) txt += (txt.empty() ? "" : " ") + k + "=" + v;
            painted_text(txt, vantry::monospace(12), pal[vantry::Role::text_muted]);
          }
          ImGui::EndGroup();
          ImGui::SameLine();
          vantry::KitButton action;
          action.small = true;
          // The match is looked up anew in each frame, so a row turns from "New connection" to
          // "Open" as soon as a fitting profile is in the list.
          if (const MqttProfile* saved = saved_match(b, profiles)) {
            painted_text("saved as " + saved->name, vantry::proportional(12), pal[vantry::Role::text_faint]);
            ImGui::SameLine();
            action.label = "Open";
            action.glyph = MQ_GLYPH("plug");
            const vantry::Response r = vantry::kit_button(action);
            vantry::kit_hover_tooltip(r, "Saved as " + saved->name);
            if (r.clicked) {
              // The requests are queued in this order, the connection revealed first and its
              // session tab opened second. Both copy what they need from the saved profile before
              // the dialog closes.
              requests.push_back(korv::request::RevealConnection{saved->id});
              requests.push_back(korv::request::OpenTab{mqtt_page_key(PageKind::session, saved->id)});
              closing = true;
            }
          } else {
            action.label = "New connection\u2026";
            action.glyph = MQ_GLYPH("plus");
            // Only the index is kept here. It stays valid until the form is built below, because
            // nothing merges or sorts the list after the drain at the top.
            if (vantry::kit_button(action).clicked) new_from = i;
          }
          ImGui::PopID();
        }
      },
      [&] {
        vantry::KitButton again;
        again.label = "Search again";
        again.glyph = MQ_GLYPH("radar");
        again.enabled = done;
        // The click is tested against done again, so a search can't be restarted while one is
        // running, whatever the button reports when disabled.
        if (vantry::kit_button(again).clicked && done) out.search_again = true;
        ImGui::SameLine();
        vantry::KitButton close;
        close.label = "Close";
        close.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(close).clicked) closing = true;
      });
  if (new_from) out.new_connection = form_for_broker(state.discovery.brokers[*new_from], sites);
  // Asking for a new connection or another search also ends this dialog state, so the caller must
  // read those two fields and not just keep.
  out.keep = !(closing || close_clicked || vantry::dialog_should_close(response) || out.new_connection || out.search_again);
  return out;
}

}  // namespace mqtt::ui
