#pragma once
// The engine's identifier types: connections, requests, subscriptions and monitored items.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace opc {

struct ConnId {
  std::uint32_t value = 0;
  friend auto operator<=>(const ConnId&, const ConnId&) = default;
};
struct RequestId {
  std::uint64_t value = 0;
  friend auto operator<=>(const RequestId&, const RequestId&) = default;
};
struct SubId {
  std::uint32_t value = 0;
  friend auto operator<=>(const SubId&, const SubId&) = default;
};
struct ItemHandle {
  std::uint32_t value = 0;
  friend auto operator<=>(const ItemHandle&, const ItemHandle&) = default;
};

// "conn-7": how messages and log fields name a connection.
inline std::string conn_text(ConnId conn) { return fmt::format("conn-{}", conn.value); }

}  // namespace opc

template <>
struct std::hash<opc::ConnId> {
  std::size_t operator()(opc::ConnId c) const noexcept { return std::hash<std::uint32_t>{}(c.value); }
};
template <>
struct std::hash<opc::RequestId> {
  std::size_t operator()(opc::RequestId r) const noexcept { return std::hash<std::uint64_t>{}(r.value); }
};
