#pragma once
// The tags CSV: a header and one row per project tag whose connection this build lists, with
// its live value, CR LF line ends, fields quoted only when they hold a comma, a quote, CR or LF.
#include <string>
#include <string_view>

#include "korv/records.hpp"

namespace korvel {

class App;

inline constexpr std::string_view tags_csv_header = "tag,connection,protocol,address,value,eu,quality,updated";

// One field as written: quoted (quotes doubled) when it needs it, else unchanged.
std::string csv_field(std::string_view text);
// The value column: Bool 1 or 0, Int as its exact digits, Float as its shortest text.
std::string csv_value_text(const korv::TagLiveValue& value);
std::string csv_quality_text(const korv::TagLiveValue& value);

std::string tags_csv_text(App& app);

// The default name offered for the export: "x.korv.yaml" gives "x.tags.csv"; a name without
// ".korv.yaml" drops a final ".yaml" or ".yml" and appends ".tags.csv".
std::string tags_csv_default_name(std::string_view display_name);

}  // namespace korvel
