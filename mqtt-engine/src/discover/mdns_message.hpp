#pragma once
// DNS messages as multicast DNS uses them: the queries we send and a bounded reader of the
// replies (names of at most 255 bytes, labels of at most 63, at most 16 backward jumps).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mqtt/engine/discover.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine::mdns {

inline constexpr std::uint16_t type_a = 1, type_ptr = 12, type_txt = 16, type_aaaa = 28, type_srv = 33;
inline constexpr std::size_t max_reply_bytes = 9000;

// A domain name as its labels, raw bytes each.
using Name = std::vector<std::string>;
// "a.b.c." from labels.
std::string name_text(const Name& name);
bool same_name(const Name& a, const Name& b);  // ASCII case ignored
// "_mqtt._tcp.local." as labels.
Name parse_name_text(std::string_view dotted);

struct Srv {
  std::uint16_t port = 0;
  Name target;
};
struct Txt {
  std::vector<std::string> entries;
};
struct Record {
  Name name;
  std::uint16_t type = 0;
  std::variant<std::monostate, Name, Srv, Txt, IpAddress> data;
};

// A query of one question (class IN).
Bytes build_query(std::uint16_t id, const Name& name, std::uint16_t type);
// The answer, authority and additional records of a reply; none for anything malformed.
std::optional<std::vector<Record>> parse_reply(ByteView message);

}  // namespace mqtt::engine::mdns
