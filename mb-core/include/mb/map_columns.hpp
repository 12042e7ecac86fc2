#pragma once
// The columns of a register map laid out as a table, in the order of the CSV file and of the map
// editor's table: each holds one member of `MapRegister`, and the map file's key of that field
// names it in the CSV header.
#include <cstddef>
#include <cstdint>

#include "mb/map.hpp"

namespace mb {

enum class MapColumn : std::uint8_t { Address, Name, Label, Kind, Type, Order, Scale, Offset, Unit, Writable, Min, Max, Sentinel };
inline constexpr std::size_t map_column_count = static_cast<std::size_t>(MapColumn::Sentinel) + 1;

// Calls `f` with the member the column holds (a pointer to a member of `MapRegister` or of its
// `RegisterExtras`) and answers what it answers, which is one type for every member.
template <class F>
constexpr auto visit_column_member(MapColumn column, F&& f) {
  switch (column) {
    case MapColumn::Address: return f(&MapRegister::address);
    case MapColumn::Name: return f(&MapRegister::name);
    case MapColumn::Label: return f(&MapRegister::label);
    case MapColumn::Kind: return f(&MapRegister::kind);
    case MapColumn::Type: return f(&MapRegister::type);
    case MapColumn::Order: return f(&MapRegister::order);
    case MapColumn::Scale: return f(&MapRegister::scale);
    case MapColumn::Offset: return f(&MapRegister::offset);
    case MapColumn::Unit: return f(&MapRegister::unit);
    case MapColumn::Writable: return f(&MapRegister::writable);
    case MapColumn::Min: return f(&MapRegister::min);
    case MapColumn::Max: return f(&MapRegister::max);
    case MapColumn::Sentinel: break;
  }
  return f(&RegisterExtras::sentinel);  // the last column, and any value past it
}

}  // namespace mb
