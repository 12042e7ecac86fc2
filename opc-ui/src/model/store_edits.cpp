/*
 * Every change to the saved connections goes through save_store_edit, which applies an edit to the
 * store in memory, writes the file and puts the old profiles and sites back when the write fails.
 * Saving, deleting and site removal each hand it a lambda, and duplicating builds a copy and
 * passes it to store_save_profile. Results such as a removed or moved count are captured by
 * reference in the lambda and returned only after a successful write.
 */
#include "model/store_edits.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view unsorted_site = "Unsorted";

}  // namespace

// The edit runs exactly once, so its lambda may move from what it captured. Only profiles and
// sites are restored, so an edit must keep to those two. After a failed write the store owns the
// snapshot's buffers, and pointers or iterators taken into either list earlier no longer hold.
std::expected<void, std::string> save_store_edit(ConnectionStore& store,
                                                 const std::function<void(ConnectionStore&)>& edit) {
  // The edit is made in place (a replaced profile keeps its place in memory) and taken back
  // when the file could not be written.
  std::vector<Profile> profiles = store.profiles;
  std::vector<std::string> sites = store.sites;
  edit(store);
  auto written = save_connection_store(store);
  if (!written) {
    store.profiles = std::move(profiles);
    store.sites = std::move(sites);
    return std::unexpected(written.error());
  }
  return {};
}

std::string opc_unique_connection_id(std::string_view name, const std::vector<Profile>& profiles,
                                     const std::vector<std::string>& reserved) {
  std::string base = slugify(name);
  if (base.empty()) base = "connection";
  // With "pump" and "pump-2" taken, the loop below settles on "pump-3". It ends because the taken
  // ids are finite.
  auto taken = [&](const std::string& id) {
    return id == "uasim" || std::any_of(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; }) ||
           std::find(reserved.begin(), reserved.end(), id) != reserved.end();
  };
  std::string candidate = base;
  for (std::uint64_t n = 2; taken(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

// Unlike a connection id this is not made unique: names with the same slug give the same key.
std::string site_id_from_name(std::string_view name) {
  std::string slug = slugify(name);
  return slug.empty() ? std::string("site") : slug;
}

std::expected<void, std::string> store_save_profile(ConnectionStore& store, Profile profile,
                                                    std::span<const SecretEntry> secrets) {
  // One entry with a value and bit 0 clear is enough; a value with bit 0 set does not count. With
  // no such entry the caller's password_missing stands.
  auto kept = std::find_if(secrets.begin(), secrets.end(),
                           [](const SecretEntry& s) { return s.value.has_value() && (s.flags & 1U) == 0; });
  if (kept != secrets.end()) profile.password_missing = false;
  return save_store_edit(store, [&](ConnectionStore& edited) {
    // The site and the id are read before the profile is moved into the list below.
    add_site_name(edited.sites, profile.site);
    auto it = std::find_if(edited.profiles.begin(), edited.profiles.end(),
                           [&](const Profile& p) { return p.id == profile.id; });
    if (it != edited.profiles.end()) {
      *it = std::move(profile);
    } else {
      edited.profiles.push_back(std::move(profile));
    }
  });
}

std::expected<Profile, std::string> duplicate_saved_profile(ConnectionStore& store, std::string_view id,
                                                            const std::vector<std::string>& reserved) {
  auto source = std::find_if(store.profiles.begin(), store.profiles.end(), [&](const Profile& p) { return p.id == id; });
  if (source == store.profiles.end()) return std::unexpected(fmt::format("{} is not saved", id));
  // A copy by value, since saving appends to the vector that source points into.
  Profile copy = *source;
  copy.name = source->name + " copy";
  copy.id = opc_unique_connection_id(copy.name, store.profiles, reserved);
  copy.last_trusted_thumbprint.reset();
  copy.last_trusted_on.reset();
  // No secrets are passed to the save below, so this flag reaches the store as set here.
  copy.password_missing = std::holds_alternative<UserNameLogin>(copy.login);
  // Kept for the return value, as copy is moved into the save.
  Profile saved = copy;
  if (auto written = store_save_profile(store, std::move(copy)); !written) return std::unexpected(written.error());
  return saved;
}

std::expected<bool, std::string> delete_saved_profile(ConnectionStore& store, std::string_view id) {
  std::size_t removed = 0;
  auto written = save_store_edit(store, [&](ConnectionStore& edited) {
    removed = std::erase_if(edited.profiles, [&](const Profile& p) { return p.id == id; });
  });
  if (!written) return std::unexpected(written.error());
  // An unknown id still writes the file and yields false, not an error.
  return removed > 0;
}

std::expected<std::size_t, std::string> delete_site(ConnectionStore& store, std::string_view name) {
  // Only this check ignores case; the site's profiles and its list entry are matched exactly
  // below.
  if (korv::text::ascii_iequals(name, unsorted_site)) return 0;
  std::size_t moved = 0;
  auto written = save_store_edit(store, [&](ConnectionStore& edited) {
    for (Profile& p : edited.profiles) {
      if (p.site != name) continue;
      p.site = std::string(unsorted_site);
      ++moved;
    }
    std::erase_if(edited.sites, [&](const std::string& s) { return s == name; });
    // An empty site's removal does not bring Unsorted into the list.
    if (moved > 0) add_site_name(edited.sites, unsorted_site);
  });
  if (!written) return std::unexpected(written.error());
  return moved;
}

std::string site_deleted_text(std::size_t moved) {
  if (moved == 0) return "It was empty";
  return fmt::format("{} {} moved to Unsorted", moved, moved == 1 ? "connection" : "connections");
}

}  // namespace opc::ui
