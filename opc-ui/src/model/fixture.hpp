#pragma once
// The built-in sample plant: three sites, six connections in different states, six
// subscriptions with 28 items and their histories, the SCADA server's alarms and events, ten
// notices, the certificate rows, three recent watch lists and three recordings. Pure data: no
// clock, no file, no engine; two builds of one variant are equal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model.hpp"

namespace opc::ui {

inline constexpr std::int64_t fixture_now_ms = 1791901202500;  // 2026-10-13 14:20:02.500 UTC
inline constexpr std::int64_t fixture_alarm_base_ms = fixture_now_ms - 8040000;
inline constexpr std::string_view fixture_scada_host = "scada.wtp.example.net";
inline constexpr std::string_view fixture_historian_host = "historian.wtp.example.net";

// Variant 1 leaves the line 2 gateway refusing its login instead of awaiting trust.
LiveModel build_fixture_model(bool variant);

// The variant OPC_UI_FIXTURE asks for: none when unset or empty, 1 for "2", else 0.
std::optional<std::uint8_t> fixture_variant(const std::optional<std::string>& value);

}  // namespace opc::ui
