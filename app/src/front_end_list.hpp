#pragma once
// The protocol front ends the program is built with: the generated list of their libraries'
// factories, and how the program makes them at start-up.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"
#include "registry/registry.hpp"

namespace korvel {

struct AppEnv;

using MakeFrontEnd = std::unique_ptr<korv::FrontEnd> (*)(const korv::FrontEndEnv&);

// One front-end library: its name (for the log), the protocol it serves, its factory.
struct FrontEndFactory {
  std::string_view library;
  korv::ProtocolKind kind = korv::no_kind;
  MakeFrontEnd make = nullptr;
};

// The libraries this program links, in the order the build lists them. Defined by the
// generated front_ends.cpp of the program (and of each test program that lists its own).
std::span<const FrontEndFactory> built_front_ends();

// What the factory of `kind` is given: the protocol's folder under the configuration folder,
// the data folder, and the environment's repaint callback, clocks and dialog runner.
korv::FrontEndEnv front_end_env(const AppEnv& env, korv::ProtocolKind kind);

// Each factory's front end, then a demo for every protocol left without one. A factory that
// throws or returns nothing is a start-up error, logged with its library's name; the demo of
// its protocol takes its place.
std::vector<Candidate> make_front_ends(std::span<const FrontEndFactory> factories, const AppEnv& env);

// One demo per protocol, in kind order.
std::vector<Candidate> demo_front_ends(std::int64_t now_ms);

}  // namespace korvel
