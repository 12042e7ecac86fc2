#pragma once
// The edits of the saved connections: a fresh connection id, a site's key, putting a profile
// into the store, duplicating and deleting a connection and deleting a site.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/connection_store.hpp"

namespace opc::ui {

// A secret handed in with a profile to save: its value when typed, and its flags (bit 0 set:
// the value is to be forgotten rather than kept).
struct SecretEntry {
  std::optional<std::string> value;
  std::uint8_t flags = 0;
};

// Makes the edit and writes the store; when the write fails the profiles and sites are taken
// back, so memory is as it was (the write still counts).
std::expected<void, std::string> save_store_edit(ConnectionStore& store,
                                                 const std::function<void(ConnectionStore&)>& edit);

// The first free id from the name: its slug ("connection" when empty), then "-2", "-3", ...
// past "uasim", the saved ids and the reserved ones (exact comparisons).
std::string opc_unique_connection_id(std::string_view name, const std::vector<Profile>& profiles,
                                     const std::vector<std::string>& reserved);

// The explorer key of a site: its slug, "site" when that is empty.
std::string site_id_from_name(std::string_view name);

// A kept secret clears password_missing; the site joins the site list; a profile with the same
// id is replaced where it stands, else the profile is appended; the store changes only when
// that is written.
std::expected<void, std::string> store_save_profile(ConnectionStore& store, Profile profile,
                                                    std::span<const SecretEntry> secrets = {});

// Saves a copy of the profile named "{name} copy" under a fresh id, without its trust record
// and (for a user-name login) marked as having no password. The saved copy, or the write's
// error (the store then holds no copy).
std::expected<Profile, std::string> duplicate_saved_profile(ConnectionStore& store, std::string_view id,
                                                            const std::vector<std::string>& reserved);

// Writes the store without the profile first; only when that write succeeded does the store
// lose it. True when a profile was removed; the error leaves the store as it was.
std::expected<bool, std::string> delete_saved_profile(ConnectionStore& store, std::string_view id);

// Moves the site's profiles to "Unsorted" and drops the site, in a copy that replaces the store
// once written. "Unsorted" itself (any case) is never deleted: 0 moved, nothing written. The
// number of profiles moved, or the write's error with the store untouched.
std::expected<std::size_t, std::string> delete_site(ConnectionStore& store, std::string_view name);

// "It was empty", "1 connection moved to Unsorted", "{} connections moved to Unsorted".
std::string site_deleted_text(std::size_t moved);

}  // namespace opc::ui
