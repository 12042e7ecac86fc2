#include "mqtt-ui/front_end.hpp"

#include "module/mqtt_module.hpp"

namespace mqtt::ui {

std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) {
  return std::make_unique<MqttModule>(module_env_of(env));
}

}  // namespace mqtt::ui
