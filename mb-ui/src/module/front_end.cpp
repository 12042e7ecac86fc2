#include "mb-ui/front_end.hpp"

#include "module/mb_module.hpp"

namespace mb::ui {

std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) {
  ModuleEnv module_env;
  module_env.folders = folders_of(env);
  module_env.dialogs = env.dialogs;
  return std::make_unique<ModbusModule>(std::move(module_env));
}

}  // namespace mb::ui
