#pragma once
// The server's namespace table as read from its NamespaceArray: the URIs by index, or why the
// value cannot serve as one.
#include <expected>
#include <string>
#include <vector>

#include "opc/engine/failure.hpp"
#include "ua/types/data_value.hpp"

namespace opc {

inline constexpr std::uint32_t bad_no_value = 0x80F00000;
inline constexpr std::uint32_t bad_plain = 0x80000000;

// The URIs in the server's order, one per index (a URI the server repeats keeps each of its
// places, so that later indexes stay right). Errors: Bad_NoValue "Server namespace array is
// None. The server has an issue ..." for a value that is not an array, Bad "Namespace array on
// server contains invalid data" for an element that is not a String; each message is led by the
// status text, as the record's last error shows it.
std::expected<std::vector<std::string>, EngineError> namespace_table(const ua::DataValue& value);

}  // namespace opc
