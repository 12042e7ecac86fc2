/*
 * Turns the list of linked factories into the program's front ends and fills the gaps with demos.
 * A factory that fails in some way is logged and skipped, which leaves its protocol unserved, and
 * a second pass over the protocol kinds then adds a demo for each unserved one.
 */
#include "front_end_list.hpp"

#include <array>
#include <exception>
#include <string>

#include "app.hpp"
#include "demo/demo_front_end.hpp"
#include "korv/log.hpp"
#include "korv/protocol_name.hpp"
#include "protocol_kinds.hpp"

namespace korvel {
namespace {

constexpr std::string_view log_target = "korvel::front_ends";

void log_failure(std::string_view library, std::string_view why) {
  korv::log_error(log_target, "a front end could not be made; the demo serves its protocol",
                  {{"library", library}, {"error", why}});
}

// A null factory pointer, an exception of whatever type and an empty result all end as a log entry
// and a null return, so one failing library does not stop the others from being made.
std::unique_ptr<korv::FrontEnd> make_one(const FrontEndFactory& factory, const AppEnv& env) {
  if (factory.make == nullptr) {
    log_failure(factory.library, "no factory");
    return nullptr;
  }
  std::unique_ptr<korv::FrontEnd> made;
  try {
    made = factory.make(front_end_env(env, factory.kind));
  } catch (const std::exception& e) {
    log_failure(factory.library, e.what());
    return nullptr;
  } catch (...) {
    log_failure(factory.library, "an unknown exception");
    return nullptr;
  }
  if (!made) log_failure(factory.library, "the factory returned nothing");
  return made;
}

}  // namespace

korv::FrontEndEnv front_end_env(const AppEnv& env, korv::ProtocolKind kind) {
  korv::FrontEndEnv out;
  // Without a configuration folder the field keeps its default, so no relative path is built from
  // the protocol's name alone.
  if (env.config_folder) out.config_folder = *env.config_folder / korv::protocol_folder_name(kind);
  out.data_folder = env.data_folder;
  out.repaint = env.repaint;
  out.wall_ms = env.wall_ms;
  out.mono = env.mono;
  out.dialogs = env.dialogs;
  return out;
}

std::vector<Candidate> make_front_ends(std::span<const FrontEndFactory> factories, const AppEnv& env) {
  std::vector<Candidate> out;
  std::array<bool, protocol_kinds.size()> served{};
  for (const FrontEndFactory& factory : factories) {
    auto made = make_one(factory, env);
    if (!made) continue;
    const korv::ProtocolKind kind = made->kind();
    // The kind comes from the front end made, not from the factory's entry. One outside the table
    // marks nothing as served but is still listed.
    if (const auto i = static_cast<std::size_t>(kind); i < served.size()) served[i] = true;
    out.push_back({std::move(made), false});
  }
  // The clock callback may be empty; the demos then start from time 0.
  const std::int64_t now = env.wall_ms ? env.wall_ms() : 0;
  for (korv::ProtocolKind kind : protocol_kinds)
    if (!served[static_cast<std::size_t>(kind)]) out.push_back({demo_front_end(kind, now), true});
  return out;
}

std::vector<Candidate> demo_front_ends(std::int64_t now_ms) {
  std::vector<Candidate> out;
  for (korv::ProtocolKind kind : protocol_kinds) out.push_back({demo_front_end(kind, now_ms), true});
  return out;
}

}  // namespace korvel
