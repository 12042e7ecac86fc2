// What the module writes through its store: a connection profile (sent to the engine too), the
// settings and the notation kept in them.
#include "module/mb_module.hpp"
#include "store/settings.hpp"

namespace mb::ui {

std::expected<void, std::string> ModbusModule::save_profile(const ConnectionProfile& profile) {
  return ops_context().save_profile(profile);
}

void ModbusModule::save_settings() { ops_context().save_settings(); }

void ModbusModule::set_notation(std::string_view key) {
  if (auto chosen = notation_of_key(key)) set_notation(*chosen);
}

void ModbusModule::set_notation(AddressNotation notation) { ops_context().set_notation(notation); }

}  // namespace mb::ui
