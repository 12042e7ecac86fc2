/*
 * Turns one resolved end of a pair into labelled text rows and draws them under a section bar.
 * Building the rows is separate from drawing them, so pair_check_rows can be used without a
 * window; it chooses a colour role per row, which pair_check_view looks up in the current palette.
 */
#include "fusion/pair_check_view.hpp"

#include <fmt/format.h>

#include "fmt/value_text.hpp"
#include "frame/transfer/connections_file.hpp"
#include "korv/protocol_name.hpp"
#include "project/tag_value.hpp"
#include "vantry/rows.hpp"
#include "korv/text/durations.hpp"

namespace korvel::fusion {

std::string utc_time_of_day_text(std::int64_t ms) {
  constexpr std::int64_t day = 86'400'000;
  std::int64_t t = ms % day;
  // The remainder keeps the sign of `ms`, so times before 1970 need a day added: -1 becomes
  // 86'399'999, shown as 23:59:59.999.
  if (t < 0) t += day;
  return fmt::format("{:02}:{:02}:{:02}.{:03}", t / 3'600'000, t / 60'000 % 60, t / 1000 % 60, t % 1000);
}

std::vector<EndRow> pair_check_rows(const ResolvedTag& end, std::int64_t now_ms) {
  std::vector<EndRow> rows;
  rows.push_back({"Connection", end.connection_name, vantry::Role::text, std::string(korv::protocol_name(end.kind))});
  rows.push_back({"Address", end.address, vantry::Role::text, std::nullopt});
  std::optional<std::string> unit;
  if (!end.tag.eu.empty()) unit = end.tag.eu;
  rows.push_back({"Value", tag_value_text(end.value), vantry::Role::value2, unit});
  const auto* value = std::get_if<korv::TagValue>(&end.value.state);
  // Without a value there is no time to measure an age from, so the block ends with a dash and has
  // no "Raw" row.
  if (value == nullptr) {
    rows.push_back({"Updated", "\xE2\x80\x94", vantry::Role::text_faint, std::nullopt});
    return rows;
  }
  if (value->raw) rows.push_back({"Raw", *value->raw, vantry::Role::text, std::nullopt});
  // The difference saturates rather than overflow for times far apart.
  std::int64_t age = 0;
  // On overflow the order of the two times picks the limit: a value time far in the future gives
  // INT64_MIN.
  if (__builtin_sub_overflow(now_ms, value->time_ms, &age)) age = now_ms < value->time_ms ? INT64_MIN : INT64_MAX;
  rows.push_back({"Updated", fmt::format("{} ago", korv::age_text(age)), vantry::Role::text,
                  utc_time_of_day_text(value->time_ms)});
  return rows;
}

void pair_check_view(std::string_view title, const ResolvedTag& end, std::int64_t now_ms) {
  const vantry::Palette pal = vantry::kit_theme();
  (void)vantry::kit_section_bar(title, std::nullopt, false);
  for (const EndRow& row : pair_check_rows(end, now_ms)) {
    std::optional<std::string_view> note;
    // A view into the row's own string, valid because the rows outlive the loop body.
    if (row.note) note = *row.note;
    (void)vantry::kit_param_row(0, row.name, row.value, pal[row.role], note);
  }
}

}  // namespace korvel::fusion
