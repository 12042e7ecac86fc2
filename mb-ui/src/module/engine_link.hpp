#pragma once
// The Modbus engine as the module holds it: running (handle and shared state), or not started,
// on an empty state of its own.
#include "korv/engine_link.hpp"
#include "mb/engine/engine.hpp"

namespace mb::ui {

using EngineLink = korv::EngineLink<engine::ModbusEngineHandle, engine::SharedModel>;

}  // namespace mb::ui
