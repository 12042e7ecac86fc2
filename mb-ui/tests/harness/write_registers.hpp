#pragma once
// A writable map register of a type, for the write tests: "setpoint", holding 20 by default.
#include <cstdint>

#include "mb/map.hpp"

namespace mb::ui::test {

inline MapRegister reg_of(DataTypeKind type, std::uint16_t address = 20, RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.name = "setpoint";
  r.kind = kind;
  r.address = address;
  r.type = DataType::of(type);
  r.writable = true;
  return r;
}

}  // namespace mb::ui::test
