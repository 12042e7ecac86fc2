#pragma once
// The items CSV export of a subscription: its text, row by row in the front end's notation, and
// the default file name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/node_notation.hpp"
#include "model/model.hpp"

namespace opc::ui {

inline constexpr std::string_view items_csv_header =
    "display_name,node_id,value,unit,status,source_timestamp,server_timestamp";

struct ItemsCsv {
  std::string text;
  std::uint64_t rows = 0;
};

// The header line and one line per item (only the listed handles when `handles` is not empty),
// "\n" after each; integers exactly, floats in their shortest form, times as UTC ISO texts.
ItemsCsv items_csv_text(const LiveConnection& row, const SubscriptionModel& subscription,
                        const std::vector<std::uint32_t>& handles, NodeNotation notation);
// One value cell: empty without a value, true/false, integers exactly, finite floats shortest.
std::string csv_value_cell(const SubscriptionRow& item);
// "2023-11-14T22:13:20.123Z"; empty for 0 or a time outside the DateTime range.
std::string csv_time_cell(std::int64_t unix_ms);
// "{slug}.csv", or "items.csv" when the name leaves no slug.
std::string items_csv_file_name(std::string_view subscription_name);

}  // namespace opc::ui
