#pragma once
// The Modbus front end as the program's list of front ends makes it.
#include <memory>

#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"

namespace mb::ui {

// The Modbus module over its store, with the engine started and handed the saved connections.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env);

}  // namespace mb::ui
