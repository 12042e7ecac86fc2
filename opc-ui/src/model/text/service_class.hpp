#pragma once
// The trace view's filter group of a message by its service name.
#include <cstdint>
#include <optional>
#include <string_view>

namespace opc::ui {

enum class ServiceClass : std::uint8_t { Publish = 0, ReadWrite = 1, BrowseCall = 2, Other = 3 };

// By the name's beginning, case exact: "Publish"; "Read" or "Write"; "Browse" or "Call"; else Other.
ServiceClass service_class(std::optional<std::string_view> service);

}  // namespace opc::ui
