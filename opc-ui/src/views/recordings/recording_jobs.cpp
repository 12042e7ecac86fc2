/*
 * Loads one recording on a detached thread and reshapes it for its page. The worker opens the
 * folder, recording_view turns the series into items with history and the chunks into trace
 * records, and the result or an error text goes back through a channel. The page holds the
 * receiving end and shares no other data with the worker. The small helpers turn broken or unknown
 * recorded text into a fallback value, so one bad field does not stop the load.
 */
#include "views/recordings/recording_jobs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "korv/thread.hpp"
#include "opc/recording/manifest.hpp"
#include "model/text/value_text.hpp"
#include "opc/watchlist/watch_node.hpp"

namespace opc::ui {
namespace {

// Tries the watch node forms first, then a plain node id, and last takes the whole text as a
// string id in namespace 0, so a series gets a node whatever its text. A namespace URI becomes its
// position in the recording's own list: the third entry gives index 2.
NodeId series_node(const std::string& text, const std::vector<std::string>& namespaces) {
  if (auto watch = parse_watch_node(text)) {
    if (const auto* standard = std::get_if<WatchNode::Standard>(&watch->value)) return {0, standard->identifier};
    if (const auto* uri = std::get_if<WatchNode::Uri>(&watch->value)) {
      const auto found = std::find(namespaces.begin(), namespaces.end(), uri->uri);
      // The index in a NodeId has 16 bits; a position above 65535 would wrap in the cast and name
      // another namespace.
      if (found != namespaces.end() && found - namespaces.begin() <= 65535) {
        return {static_cast<std::uint16_t>(found - namespaces.begin()), uri->identifier};
      }
    }
  }
  if (auto node = node_id_from_text(text)) return *node;
  return NodeId::string(0, text);
}

std::uint8_t policy_index(std::string_view policy) {
  if (policy == "Basic256Sha256") return 1;
  if (policy == "Basic128Rsa15") return 2;
  if (policy == "Basic256") return 3;
  if (policy == "Aes128_Sha256_RsaOaep") return 4;
  if (policy == "Aes256_Sha256_RsaPss") return 5;
  return 0;
}

std::uint8_t mode_index(std::string_view mode) {
  if (mode == "SignAndEncrypt") return 2;
  if (mode == "Sign") return 1;
  return 0;
}

// The whole text must be a number: "12.5" gives 12.5, while "12.5 bar" and an empty text give 0.
double parsed_number(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

ChartWindow chart_window(std::int64_t span_ms) {
  const std::uint64_t span = span_ms < 0 ? 0 : static_cast<std::uint64_t>(span_ms);
  const std::uint64_t seconds = (span + 999) / 1000;
  // Divides by 599 rounding up, as the slot count below adds one. 599 s keep slots of 1 s and give
  // 600 of them; 600 s need slots of 2 s and give 301. A span of 0 gives two slots of 1 s.
  const std::uint64_t slot_s = std::max<std::uint64_t>(1, (seconds + 598) / 599);
  return {std::max<std::uint64_t>(2, seconds / slot_s + 1), slot_s * 1000};
}

std::int64_t recorded_span_ms(std::int64_t from, std::int64_t to) {
  constexpr std::uint64_t datetime_range_ms = 265046774400000;  // 1601-01-01 to 10000-01-01
  if (to <= from) return 0;
  // Subtracted unsigned, because the distance between two far apart signed times can exceed the
  // signed range. The cap then makes the cast back fit.
  const std::uint64_t span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  return static_cast<std::int64_t>(std::min(span, datetime_range_ms));
}

std::int64_t recorded_span_ms(const Manifest& manifest) {
  if (!manifest.ended_ms) return 0;
  return recorded_span_ms(static_cast<std::int64_t>(manifest.started_ms),
                          static_cast<std::int64_t>(*manifest.ended_ms));
}

// Takes the part before the last dot, and of that what follows its own last dot.
// "s=F201.Turbidity" has a single dot and still gives "F201"; "Turbidity" gives none.
std::optional<std::string> device_name(std::string_view text) {
  if (auto at = text.rfind(";s="); at != std::string_view::npos) text.remove_prefix(at + 3);
  if (text.starts_with("s=")) text.remove_prefix(2);
  const auto last = text.rfind('.');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view head = text.substr(0, last);
  const auto before = head.rfind('.');
  return std::string(before == std::string_view::npos ? head : head.substr(before + 1));
}

RecordingView recording_view(OpenedRecording opened) {
  RecordingView view;
  const std::vector<std::string>& namespaces = opened.info.manifest.namespaces;
  std::unordered_map<std::string, std::size_t> name_count;
  // Counted before the items are built, so that the first of two series with the same name gets
  // its device caption as well as the second.
  for (const auto& s : opened.series) ++name_count[s.name];

  std::optional<std::int64_t> earliest, latest;
  view.items.reserve(opened.series.size());
  for (std::size_t i = 0; i < opened.series.size(); ++i) {
    const ValueSeries& s = opened.series[i];
    SubscriptionRow item;
    item.node = series_node(s.node, namespaces);
    item.display_name = s.name;
    item.unit = s.unit;
    if (name_count[s.name] > 1) item.caption = device_name(s.node);
    if (s.numeric) {
      // The last point wins over the last value's text, which is parsed only for a series without
      // points.
      const double last = s.points.empty() ? parsed_number(s.last_value) : s.points.back().second;
      item.value = VariantValue::scalar(WireValue::make<WireValue::Double>(last));
    } else if (s.data_type && *s.data_type == "Boolean") {
      item.value = VariantValue::scalar(WireValue::make<WireValue::Boolean>(s.last_value == "true"));
    } else {
      item.value = VariantValue::scalar(WireValue::make<WireValue::String>(s.last_value));
    }
    // One fractional or non-finite point gives the whole series two decimals: 1, 2, 2.5 shows two,
    // 1, 2, 3 none. A series without points shows none.
    const bool fractional = std::any_of(s.points.begin(), s.points.end(), [](const auto& p) {
      return !std::isfinite(p.second) || p.second != std::floor(p.second);
    });
    item.decimals = fractional ? 2 : 0;
    auto history = std::make_shared<std::vector<Sample>>();
    history->reserve(s.points.size());
    for (const auto& [t, v] : s.points) {
      history->push_back({t, v});
      // `value_or(t)` lets the first point set both ends. They are set together, so testing
      // `earliest` alone is enough where the window is computed.
      earliest = std::min(earliest.value_or(t), t);
      latest = std::max(latest.value_or(t), t);
    }
    // Read before the move below, which leaves `history` null.
    item.history_count = history->size();
    item.history = std::move(history);
    // Handles count from 1 in series order and stop at the largest 32-bit number instead of
    // wrapping.
    item.handle = static_cast<std::uint32_t>(std::min<std::size_t>(i + 1, std::numeric_limits<std::uint32_t>::max()));
    item.status = s.last_status;
    view.items.push_back(std::move(item));
  }
  const ChartWindow window = chart_window(earliest ? recorded_span_ms(*earliest, *latest) : 0);
  view.chart_slots = window.slots;
  view.chart_slot_ms = window.slot_ms;

  view.trace = new_trace_store();
  view.trace.security_policy = policy_index(opened.info.manifest.policy);
  view.trace.security_mode = mode_index(opened.info.manifest.mode);
  for (const TraceEntry& chunk : opened.chunks) build_trace_records(view.trace, chunk);

  view.problems = std::move(opened.problems.texts);
  view.problem_count = opened.problems.count;
  view.rows = opened.rows;
  // Moved last: `namespaces` refers into it, and the policy and mode above are read from it.
  view.info = std::move(opened.info);
  return view;
}

void load_recording_job(std::filesystem::path folder, Sender<RecordingLoad> sender, std::function<void()> repaint) {
  auto opened = open_opc_recording(folder);
  if (!opened) sender.send(RecordingLoad{recording_error_text(opened.error())});
  else sender.send(RecordingLoad{recording_view(std::move(*opened))});
  // Called after the send, so that the frame it brings about can find the answer waiting.
  if (repaint) repaint();
}

std::expected<Receiver<RecordingLoad>, std::string> spawn_recording_load(std::filesystem::path folder,
                                                                        std::function<void()> repaint) {
  auto [sender, receiver] = make_channel<RecordingLoad>();
  auto thread = korv::spawn_thread("opc-recording-load", [folder = std::move(folder), sender = std::move(sender),
                                                           repaint = std::move(repaint)]() mutable {
    load_recording_job(std::move(folder), std::move(sender), std::move(repaint));
  });
  if (!thread) return std::unexpected(thread.error().message());
  thread->detach();
  // A structured binding is not moved implicitly on return, so without std::move this would ask
  // for a copy.
  return std::move(receiver);
}

}  // namespace opc::ui
