#pragma once
// The history CSV: "source_timestamp,value,status_code,status", one LF-ended line per sample
// in arrival order; and the name the export dialog proposes.
#include <span>
#include <string>
#include <string_view>

#include "views/history/history_chart.hpp"

namespace opc::ui {

inline constexpr std::string_view history_csv_header = "source_timestamp,value,status_code,status";

// The shortest digits that read back, never in exponent form ("3", "0.25", "1e-7" as
// "0.0000001"); "NaN", "inf", "-inf" (plain_number_text).
std::string history_number_text(double value);
// A sample's value cell: export_value_text of its value, quoted where it needs to be; a sample
// without its value from its number or text.
std::string history_value_cell(const HistorySample& sample);
// "2026-10-13T14:30:05.250Z"; empty outside the years 1601 to 9999.
std::string history_time_text(std::int64_t unix_ms);
std::string history_csv_text(std::span<const HistorySample> samples);
// "history-2-s-Pump-Speed.csv" for "ns=2;s=Pump/Speed"; "history-node.csv" for an empty text.
std::string history_default_name(std::string_view query_text);

}  // namespace opc::ui
