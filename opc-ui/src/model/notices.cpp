/*
 * Turns the state of the connections into the list of notices shown to the user. For each
 * connection it reports the state, then the session's adjustments, and for a connected one goes on
 * to its subscriptions, where a revised publishing interval and a few picked rows get notices. The
 * skew test and the label builder work on a single row and serve that pass. Nothing is kept
 * between calls; the finished list is sorted by severity at the end.
 */
#include "model/notices.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "opc/codec/status_codes.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

// A difference must exceed this to be noticed: 2000 ms passes silently, 2001 ms does not.
constexpr std::int64_t skew_limit_ms = 2000;
// Bad items named one by one in the notices of a subscription; a plant-sized list of unknown
// nodes would otherwise give the status bar and the problems list a notice per item.
constexpr std::size_t bad_item_notices = 3;

std::string status_description(std::uint32_t status) {
  // A code without a known description gives an empty text, not a failure.
  return std::string(status_code_description(status).value_or(std::string_view()));
}

// The rows a subscription's notices name, from the counts its build made, else by looking at
// each row.
NotGoodRows noticed_rows(const SubscriptionModel& sub) {
  if (sub.not_good) return *sub.not_good;
  NotGoodRows out;
  for (std::size_t i = 0; i < sub.rows.size(); ++i) {
    const SubscriptionRow& row = sub.rows[i];
    // The top bits of a status code carry its severity. Bad has to be tested first, since a Bad
    // code such as 0x80320000 is also above 0x40000000 and would otherwise pass for Uncertain.
    if ((row.status & 0x80000000u) != 0) {
      if (out.bad++ < NotGoodRows::first_kept) out.first_bad.push_back(i);
    } else if (row.status >= 0x40000000u) {
      if (!out.first_uncertain) out.first_uncertain = i;
    } else if (!out.first_skewed && clock_skew_noticed(row)) {
      out.first_skewed = i;
    }
  }
  return out;
}

}  // namespace

std::string server_address(const LiveConnection& c) { return fmt::format("{}:{}", c.host, c.port); }

// Only a Good row with a server time and a measured skew can qualify. A row with a gateway age is
// left out, as its value is an old one and its times say little about the clocks. The sign of the
// skew does not matter here.
bool clock_skew_noticed(const SubscriptionRow& row) {
  if ((row.status >= 0x40000000u) || row.gateway_last_change_ms || row.server_ms == 0 || !row.clock_skew_ms) return false;
  const std::int64_t d = *row.clock_skew_ms;
  return (d < 0 ? -d : d) > skew_limit_ms;
}

// A row with a caption reads like "Pump 1 · Speed"; without one the display name stands alone.
std::string item_label(const SubscriptionRow& row) {
  return row.caption ? *row.caption + " \u00b7 " + row.display_name : row.display_name;
}

std::vector<ConnectionNotice> connection_notices(const std::vector<LiveConnection>& connections) {
  std::vector<ConnectionNotice> out;
  for (const LiveConnection& c : connections) {
    const Page server_page = ServerPage{c.id};
    auto add = [&](std::string title, std::string source, std::string text, Page target, korv::Severity severity) {
      out.push_back({std::move(title), std::move(source), std::move(text), c.id, std::move(target), severity});
    };
    // States that fall to the default, Connected among them, give no notice of their own.
    switch (c.state) {
      case StateCode::Untrusted:
        add("Certificate waits for review", server_address(c),
            "Nothing was sent after GetEndpoints; trust or reject the server's certificate", server_page,
            korv::Severity::warning);
        break;
      case StateCode::Connecting:
        add(c.state_label, server_address(c), "The session is not active yet", server_page, korv::Severity::info);
        break;
      case StateCode::Rejected:
      case StateCode::LoginRefused:
      case StateCode::Failed:
        add(c.state_label, server_address(c),
            c.failure ? *c.failure : std::string("The engine will not retry until the connection is started again"),
            server_page, korv::Severity::error);
        break;
      default: break;
    }
    // Adjustments are reported in whatever state the connection is, as long as it holds a session,
    // so this stays ahead of the Connected test.
    if (c.session) {
      for (const std::string& adjustment : c.session->adjustments) {
        add("Connection setting adjusted", server_address(c), adjustment, server_page, korv::Severity::info);
      }
    }
    // Rows of a connection that is not up hold old values, so its subscriptions add nothing to the
    // notice about its state.
    if (c.state != StateCode::Connected) continue;
    for (const SubscriptionModel& sub : c.subscriptions) {
      const Page sub_page = SubscriptionPage{c.id, sub.id};
      if (sub.publishing_ms != sub.revised_publishing_ms) {
        add("Publishing interval revised", sub.name,
            fmt::format("Requested {} ms, the server granted {} ms", sub.publishing_ms, sub.revised_publishing_ms),
            sub_page, korv::Severity::info);
      }
      // The first few Bad items each have their notice, the rest are counted in one; the first
      // Uncertain item and the first whose clocks differ have theirs; all in the rows' order.
      const NotGoodRows noticed = noticed_rows(sub);
      // The min keeps the end iterator inside the vector when fewer than three Bad rows were kept.
      std::vector<std::size_t> named(noticed.first_bad.begin(),
                                     noticed.first_bad.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(noticed.first_bad.size(), bad_item_notices)));
      if (noticed.first_uncertain) named.push_back(*noticed.first_uncertain);
      if (noticed.first_skewed) named.push_back(*noticed.first_skewed);
      // The Bad, Uncertain and skewed picks were appended by kind; sorting the indices brings back
      // the rows' order.
      std::sort(named.begin(), named.end());
      for (std::size_t i : named) {
        // An index beyond the present rows is passed over, so counts that do not match the rows
        // cannot cause a read past their end.
        if (i >= sub.rows.size()) continue;
        const SubscriptionRow& row = sub.rows[i];
        if ((row.status & 0x80000000u) != 0) {
          add(status_code_text(row.status), item_label(row), status_description(row.status), sub_page,
              korv::Severity::warning);
        } else if (row.status >= 0x40000000u) {
          // With a gateway age known, the time since the last update is shown in place of the
          // status code's description.
          add(status_code_text(row.status), item_label(row),
              row.gateway_last_change_ms ? "No update for " + korv::age_text(*row.gateway_last_change_ms) : status_description(row.status), sub_page,
              korv::Severity::warning);
        } else {
          // The skew is read without a check: a Good row is expected here only as the skewed pick,
          // and clock_skew_noticed demands a skew.
          const std::int64_t d = *row.clock_skew_ms;
          const std::int64_t magnitude = d < 0 ? -d : d;
          // Rounds to the nearest second: a skew of -2600 ms gives (2600 + 500) / 1000 = 3, shown
          // as "3 s behind".
          add("SourceTimestamp and ServerTimestamp differ", item_label(row),
              fmt::format("Source clock {} s {} the server", (magnitude + 500) / 1000, d >= 0 ? "ahead of" : "behind"),
              sub_page, korv::Severity::info);
        }
      }
      const std::size_t bad = noticed.bad;
      // With 5 Bad items, 3 are named above and this notice says "2 more items are Bad"; with
      // exactly 3 it is not added.
      if (bad > bad_item_notices) {
        const std::size_t more = bad - bad_item_notices;
        add(fmt::format("{} more {} Bad", korv::group_digits(more), more == 1 ? "item is" : "items are"), sub.name,
            "The subscription's Items tab lists every item with its status", sub_page, korv::Severity::warning);
      }
    }
  }
  // The sort must be stable so that notices of equal severity stay grouped by connection and
  // subscription, in the order they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const ConnectionNotice& a, const ConnectionNotice& b) { return korv::graver(a.severity, b.severity); });
  return out;
}

}  // namespace opc::ui
