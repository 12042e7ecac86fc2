#pragma once
// The OPC UA front end as the program's list of front ends makes it.
#include <memory>

#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"

namespace opc::ui {

// The OPC UA module over its settings, saved connections and secrets, with its engine started.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env);

}  // namespace opc::ui
