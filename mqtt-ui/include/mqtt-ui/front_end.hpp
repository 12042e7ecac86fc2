#pragma once
// The MQTT front end as the program's list of front ends makes it.
#include <memory>

#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"

namespace mqtt::ui {

// The MQTT module over its saved connections and topic maps, with the engine started.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env);

}  // namespace mqtt::ui
