#pragma once
// The JSON of saved OPC UA connections: the exact pretty text the workspace file and the
// export file are written in, and the reader of their records (missing keys take defaults,
// unknown keys are skipped, types are checked, the positional form of a record is read).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/json/tree.hpp"
#include "store/profile.hpp"

namespace opc::ui {

// The nesting allowed in these files: at most 127 arrays and objects open at once.
inline constexpr std::size_t profile_max_depth = 127;

// Writes an array of strings at the nesting `level`, one a line ("[]" when empty).
void write_string_array(std::string& out, std::span<const std::string> items, int level);

// Writes the member "profiles" with the array of `profiles` at the nesting `level` (1 for a
// member of the top object), without a comma or line end after it.
void serialize_profiles(std::string& out, std::span<const Profile> profiles, int level = 1);

// "workspace.json": {"version": 1, "sites": [...], "profiles": [...]}, no final line feed.
std::string workspace_json_text(std::span<const std::string> sites, std::span<const Profile> profiles);
// The export file: "format" "opc-ui-connections", version 1, the sites and the profiles as
// given (the caller picks them; each is written with password_missing false).
std::string export_json_text(std::span<const std::string> sites, std::span<const Profile> profiles);

// One profile from a value of the tree ("struct Profile"): an object or the positional form.
korv::json::Result<Profile> read_profile(const korv::json::Value& value);
// The profiles of an array value, one per element.
korv::json::Result<std::vector<Profile>> profiles_from_json_value(const korv::json::Value& value);
// A whole text holding one profile (only white space may follow it); the fault's text carries
// its line and column.
std::expected<Profile, std::string> read_profile_text(std::string_view text);

// Reads an array of strings (sites, locale ids, recent watch lists).
korv::json::Result<std::vector<std::string>> read_string_list(const korv::json::Value& value);

}  // namespace opc::ui
