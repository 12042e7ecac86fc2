#pragma once
// Small display texts of the live model: ids made from names, the connection palette,
// standard type names, node texts and browse paths, and the bench's start line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/node_table.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc::ui {

// ASCII letters lower-cased, digits kept, every run of anything else one "-", none at the ends.
std::string slugify(std::string_view text);

inline constexpr std::uint32_t muted_color = 0xFF80736Eu;   // #6E7380
inline constexpr std::uint32_t bench_color = 0xFFD1617Bu;   // #7B61D1
// The palette colour the text names ("#4FA25A", any letter case), else the muted grey. Red in
// the low byte, then green, blue and alpha.
std::uint32_t palette_color(std::string_view text);

// The standard name of a well-known type of namespace 0 (object, variable, event and condition
// types), or none.
std::optional<std::string_view> standard_type_name(const NodeId& type);

// The standard name of an event or condition type of namespace 0, else its NodeId text.
std::string event_type_name(const NodeId& type);

// A recorded browse path as the node page writes it: "/Objects/2:Pumps/2:P&.101", names escaped
// (the one rule of opc-core's browse_path_text, for the search rows, the menus, the grid and the
// exports alike).
std::string browse_path_text(const std::vector<NodeName>& path);

// "ns=2;i=1001", or the identifier text alone in namespace 0.
std::string node_index_text(const NodeId& node);

// "Starting the bench simulator...".
inline constexpr std::string_view bench_start_text() { return "Starting the bench simulator..."; }

// 100-ns ticks since 1601 as milliseconds since 1970 (division toward minus infinity).
std::int64_t ticks_to_unix_ms(std::int64_t ticks);

}  // namespace opc::ui
