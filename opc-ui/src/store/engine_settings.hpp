#pragma once
// The engine's connection settings made from a saved profile and the one secret its login
// needs, and the bench guard that OPC_UI_BENCH_GUARD gives the bench connection.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "korv/config_dir.hpp"
#include "model/connection_codes.hpp"
#include "opc/engine/profile.hpp"
#include "store/profile.hpp"

namespace opc::ui {

// The engine policy of a profile's policy text (exact names), or none.
std::optional<SecurityPolicy> policy_of_name(std::string_view name);
// Megabytes to bytes: up to 4095 MB times 1048576, from 4096 on the largest u32.
std::uint32_t max_message_bytes(std::uint32_t megabytes);

// The engine's settings, or "Korvel does not know the security policy <text>.".
std::expected<ConnectionProfile, std::string> policy_from_name(const Profile& profile, const std::string& password,
                                                                const std::string& passphrase);

// "live"/"live-plant" and "readonly"/"read-only", exactly; anything else is None.
WriteGuard bench_guard_from_text(std::string_view value);
// Reads OPC_UI_BENCH_GUARD now.
WriteGuard bench_guard_from_env(const korv::EnvLookup& env = korv::getenv_string);

}  // namespace opc::ui
