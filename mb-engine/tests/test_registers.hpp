#pragma once
// A writable holding register for the tests' maps.
#include <cstdint>
#include <string>
#include <utility>

#include "mb/map.hpp"

inline mb::MapRegister holding(std::uint16_t address, std::string name, mb::DataTypeKind type = mb::DataTypeKind::U16) {
  mb::MapRegister r;
  r.address = address;
  r.name = std::move(name);
  r.kind = mb::RegisterKind::Holding;
  r.type = mb::DataType::of(type);
  r.writable = true;
  return r;
}
