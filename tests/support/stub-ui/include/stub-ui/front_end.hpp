#pragma once
// The stub front end's factory: an OPC UA front end that answers one connection and nothing
// else, for the tests of the program's list of front ends.
#include <memory>
#include <string_view>

#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"

namespace stub::ui {

// The one connection it lists.
inline constexpr std::string_view connection_id = "stub-ua";
inline constexpr std::string_view connection_name = "Stub UA server";

std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env);

}  // namespace stub::ui
