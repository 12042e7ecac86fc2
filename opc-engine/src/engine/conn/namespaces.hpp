#pragma once
// The server's namespace table as read from its NamespaceArray: the URIs by index, or why the
// value cannot serve as one; and the read that stores it in the connection's record and the
// session. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "opc/engine/failure.hpp"
#include "opc/engine/ids.hpp"
#include "ua/types/data_value.hpp"

namespace ua {
class Session;
}

namespace opc {

struct EngineShared;

inline constexpr std::uint32_t bad_no_value = 0x80F00000;
inline constexpr std::uint32_t bad_plain = 0x80000000;

// The URIs in the server's order, one per index (a URI the server repeats keeps each of its
// places, so that later indexes stay right). Errors: Bad_NoValue "Server namespace array is
// None. The server has an issue ..." for a value that is not an array, Bad "Namespace array on
// server contains invalid data" for an element that is not a String; each message is led by the
// status text, as the record's last error shows it.
std::expected<std::vector<std::string>, EngineError> namespace_table(const ua::DataValue& value);

// Reads ns=0;i=2255 once; on success the record's namespaces and the session's decoding context
// get the table, else the record's last error says why (the connection stays as it is).
asio::awaitable<void> load_namespace_table(std::shared_ptr<EngineShared> shared, std::shared_ptr<ua::Session> session,
                                           ConnId conn);

}  // namespace opc
