#pragma once
// The DiagnosticInfo built-in type, nested through its inner diagnostic info.
#include <cstdint>
#include <optional>

#include "ua/types/box.hpp"
#include "ua/types/status.hpp"
#include "ua/types/strings.hpp"

namespace ua {

// DiagnosticInfo; each member is present exactly when its bit of the encoding mask is set.
struct DiagnosticInfo {
  std::optional<std::int32_t> symbolic_id;
  std::optional<std::int32_t> namespace_uri;
  std::optional<std::int32_t> locale;
  std::optional<std::int32_t> localized_text;
  std::optional<String> additional_info;
  std::optional<StatusCode> inner_status_code;
  Box<DiagnosticInfo> inner_diagnostic_info;
  bool operator==(const DiagnosticInfo&) const = default;
};

}  // namespace ua
