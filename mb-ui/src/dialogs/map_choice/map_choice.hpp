#pragma once
// The dialog that gives one device of a saved connection another register map of the maps
// folder: the unit and its name, the list of map files, Cancel and "Use map".
#include <cstdint>
#include <string>

namespace mb::ui {

struct ModbusDialogContext;

struct MapChoiceDialog {
  std::string connection;
  std::uint8_t unit = 0;
  std::string device_name;
  std::string current;  // the device's map file when the dialog opened
  std::string picked;   // the one "Use map" saves
};

// One frame of the dialog; "Use map" queues the device's new map once. False when it closed.
bool map_choice_frame(ModbusDialogContext& ctx, MapChoiceDialog& dialog);

}  // namespace mb::ui
