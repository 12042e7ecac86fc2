#pragma once
// The MQTT front end over a module built from a chosen environment, and the module inside it,
// for the library's tests and the headless program's.
#include <memory>

#include "korv/frontend.hpp"
#include "module/mqtt_module.hpp"

namespace mqtt::ui {

// The front end over a module built from `env`.
std::unique_ptr<korv::FrontEnd> make_front_end(ModuleEnv env);

// The module of a front end `make_front_end` made.
MqttModule& module_of(korv::FrontEnd& front_end);

}  // namespace mqtt::ui
