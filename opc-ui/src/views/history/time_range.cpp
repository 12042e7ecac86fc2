/*
 * Builds a history query from the page's typed node, range and read kind, and reads times back out
 * of a finished query. Typed times are parsed to Unix milliseconds, all range arithmetic is done
 * in that unit, and only the finished start and end become DateTime ticks. The first input that
 * fails ends the build with a sentence for the user.
 */
#include "views/history/time_range.hpp"

#include <charconv>
#include <chrono>
#include <limits>

#include "views/history/node_hint.hpp"

namespace opc::ui::views {
namespace {

constexpr std::int64_t day_ms = 86'400'000;
// Milliseconds from 1601-01-01, where DateTime ticks start, to 1970-01-01: 134,774 days.
constexpr std::int64_t epoch_offset_ms = 11'644'473'600'000;

// The result is a view into the given text, so that text must outlive it.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// A decimal integer of digits only (a leading "+" allowed where `plus`), the whole text.
std::optional<std::int64_t> decimal(std::string_view text, bool plus) {
  if (plus && text.starts_with('+')) text.remove_prefix(1);
  // from_chars would accept a minus itself, so signs are refused here; this also stops a second
  // plus, as in "++5".
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow fails through the error code, and trailing characters, as in "12a", through the end
  // pointer.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Rounds toward minus infinity, which plain division does not for negative times: -1 by 10,000
// gives -1, not 0. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The text split at every `sep` into at most three parts; the count, or 4 for more parts.
std::size_t split_parts(std::string_view text, char sep, std::array<std::string_view, 3>& parts) {
  std::size_t n = 0;
  for (std::string_view rest = text;;) {
    const auto cut = rest.find(sep);
    // Checked before the write, so a fourth part never runs past the array. Empty parts are kept
    // and counted: "14::30" gives three, and the number parser then refuses the middle one.
    if (n == 3) return 4;
    parts[n++] = rest.substr(0, cut);
    if (cut == std::string_view::npos) return n;
    rest.remove_prefix(cut + 1);
  }
}

std::string time_sentence(std::string_view field) {
  return "\"" + std::string(field) + "\" is not a UTC time. Write it as 2026-10-13 14:30 or 2026-10-13 14:30:00.";
}

}  // namespace

const AggregateChoice& aggregate_choice(Aggregate aggregate) {
  for (const AggregateChoice& a : history_aggregates)
    if (a.aggregate == aggregate) return a;
  // An aggregate that is not in the table falls back to its first entry.
  return history_aggregates[0];
}

// A day past the month's end rolls into the next month instead of failing; the time parser relies
// on this to detect such dates.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month}, std::chrono::day{day}};
  return sys_days{ymd}.time_since_epoch().count();
}

CivilDate civil_from_days(std::int64_t days) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::optional<std::int64_t> parse_typed_utc_time(std::string_view text) {
  text = trim(text);
  while (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
  // Trimmed again because removing the Z from "14:30 Z" leaves a space behind.
  text = trim(text);
  std::string_view date = text, time;
  if (const auto cut = text.find_first_of("T "); cut != std::string_view::npos) {
    date = text.substr(0, cut);
    time = trim(text.substr(cut + 1));
  }
  // The date: year-month-day.
  std::array<std::string_view, 3> parts;
  if (split_parts(date, '-', parts) != 3) return std::nullopt;
  const auto year = decimal(parts[0], true), month = decimal(parts[1], true), day = decimal(parts[2], true);
  if (!year || !month || !day) return std::nullopt;
  // Years start at 1601 so that ticks are not negative. The bounds also have to hold before the
  // casts to unsigned below.
  if (*year < 1601 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // The round trip catches days the month lacks: 2026-02-30 comes back as 2026-03-02 and is
  // refused.
  if (civil_from_days(days) != CivilDate{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)})
    return std::nullopt;
  std::int64_t ms = days * day_ms;
  // A date alone means its midnight.
  if (time.empty()) return ms;
  // The time: hours:minutes[:seconds][.fraction].
  std::string_view clock = time, fraction;
  if (const auto point = time.find('.'); point != std::string_view::npos) {
    clock = time.substr(0, point);
    fraction = time.substr(point + 1);
  }
  std::array<std::string_view, 3> fields;
  const std::size_t k = split_parts(clock, ':', fields);
  if (k < 2 || k > 3) return std::nullopt;
  const auto h = decimal(fields[0], true), m = decimal(fields[1], true);
  const auto s = k == 3 ? decimal(fields[2], true) : std::optional<std::int64_t>{0};
  // The parser lets no negative number through, so upper bounds are enough. Hour 24 and second 60
  // are refused.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  if (fraction.size() > 3) return std::nullopt;
  std::int64_t frac = 0;
  // Always three rounds, so missing digits count as zeros: ".5" goes 5, 50, 500 ms.
  for (std::size_t i = 0; i < 3; ++i) {
    frac *= 10;
    if (i < fraction.size()) {
      if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
      frac += fraction[i] - '0';
    }
  }
  return ms + (*h * 3600 + *m * 60 + *s) * 1000 + frac;
}

std::int64_t unix_ms_to_ticks(std::int64_t ms) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // Only the upper end can overflow here, since the offset is positive; the sum is capped before
  // the addition.
  const std::int64_t sum = ms > top - epoch_offset_ms ? top : ms + epoch_offset_ms;
  std::int64_t ticks = 0;
  // One millisecond is 10,000 ticks of 100 ns. A product that does not fit is clamped to the limit
  // on its own side, so a far-off time keeps its direction instead of wrapping.
  if (__builtin_mul_overflow(sum, std::int64_t{10'000}, &ticks))
    return sum >= 0 ? top : std::numeric_limits<std::int64_t>::min();
  return ticks;
}

// Ticks below a whole millisecond are dropped downward. Whole milliseconds that were not clamped
// come back unchanged.
std::int64_t ticks_to_unix_ms(std::int64_t ticks) { return floor_div(ticks, 10'000) - epoch_offset_ms; }

std::expected<HistoryQuery, std::string> build_history_query(const HistoryState& state,
                                                             const std::vector<std::string>& namespaces,
                                                             std::int64_t now_ms) {
  auto node = node_id_hint(state.node_text, namespaces);
  if (!node) return std::unexpected(std::move(node.error()));
  std::int64_t start = now_ms, end = now_ms;
  switch (state.range_choice) {
    case 0: start = now_ms - 3'600'000; break;
    case 1: start = now_ms - 28'800'000; break;
    // Today starts at UTC midnight, not at the user's local one.
    case 2: start = floor_div(now_ms, day_ms) * day_ms; break;
    default: {
      const auto from = parse_typed_utc_time(state.from_text);
      if (!from) return std::unexpected(time_sentence("from"));
      start = *from;
      // A blank "to" means now, so a "from" in the future then fails the order check below.
      if (!trim(state.to_text).empty()) {
        const auto to = parse_typed_utc_time(state.to_text);
        if (!to) return std::unexpected(time_sentence("to"));
        end = *to;
      }
      if (end <= start) return std::unexpected(std::string("\"to\" must be later than \"from\"."));
    }
  }
  HistoryQuery query;
  query.text = std::string(trim(state.node_text));
  query.node = std::move(*node);
  if (state.read_kind == 0) {
    // A raw read keeps the range exactly as chosen, without the alignment below.
    query.details = HistoryRaw{DateTime{unix_ms_to_ticks(start)}, DateTime{unix_ms_to_ticks(end)}, history_max_values, true};
    return query;
  }
  const std::size_t interval_index = state.interval_choice < history_intervals_ms.size() ? state.interval_choice : 0;
  const std::int64_t step = history_intervals_ms[interval_index];
  // Preset ranges are moved to multiples of the interval since the Unix epoch, while typed times
  // stay as typed. At 10:07 the last hour with a 5 min step becomes 09:05 to 10:05.
  if (state.range_choice != 3) {
    const std::int64_t aligned_start = floor_div(start, step) * step;
    const std::int64_t aligned_end = end - (end % step);
    // A range that would shrink to nothing stays unaligned: today at 00:03 with a 5 min step
    // rounds to 00:00 at both ends, so 00:00 to 00:03 is kept.
    if (aligned_end > aligned_start) {
      start = aligned_start;
      end = aligned_end;
    }
  }
  const std::size_t aggregate_index = state.aggregate_choice < history_aggregates.size() ? state.aggregate_choice : 0;
  query.details = HistoryProcessed{DateTime{unix_ms_to_ticks(start)}, DateTime{unix_ms_to_ticks(end)},
                                   static_cast<double>(step), history_aggregates[aggregate_index].aggregate};
  return query;
}

bool query_processed(const HistoryQuery& query) { return std::holds_alternative<HistoryProcessed>(query.details); }

std::int64_t query_start_ms(const HistoryQuery& query) {
  // One generic lambda serves both kinds of details, so each must have a start and an end in
  // ticks.
  return std::visit([](const auto& d) { return ticks_to_unix_ms(d.start.ticks); }, query.details);
}

std::int64_t query_end_ms(const HistoryQuery& query) {
  return std::visit([](const auto& d) { return ticks_to_unix_ms(d.end.ticks); }, query.details);
}

double query_interval_ms(const HistoryQuery& query) {
  if (const auto* p = std::get_if<HistoryProcessed>(&query.details)) return p->interval_ms;
  // Zero stands for a raw read, which has no interval; check for it before dividing.
  return 0;
}

// True only for a processed read with the Count aggregate; a raw read never counts.
bool query_counts(const HistoryQuery& query) {
  const auto* p = std::get_if<HistoryProcessed>(&query.details);
  return p != nullptr && p->aggregate == Aggregate::Count;
}

}  // namespace opc::ui::views
