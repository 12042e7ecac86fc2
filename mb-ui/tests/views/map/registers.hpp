#pragma once
// A register of a test map in one line: name, address, type and table.
#include "mb/map.hpp"

namespace mb::ui::test {

inline MapRegister reg(std::string name, std::uint16_t address, DataType type = DataType::of(DataTypeKind::U16),
                       RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.name = std::move(name);
  r.address = address;
  r.kind = kind;
  r.type = type;
  return r;
}
inline MapRegister reg(std::string name, std::uint16_t address, DataTypeKind type,
                       RegisterKind kind = RegisterKind::Holding) {
  return reg(std::move(name), address, DataType::of(type), kind);
}

}  // namespace mb::ui::test
