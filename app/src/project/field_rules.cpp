/*
 * Checks what a user types as a tag id or site name, and derives the texts that name a project and
 * its sites. The validators change nothing: they return a message or, for a site, the name to
 * store. The location text builds on the display name when the project has no path.
 */
#include "project/field_rules.hpp"

#include <fmt/format.h>

#include "app/crash.hpp"
#include "korv/text/unicode.hpp"
#include "platform/home.hpp"

namespace korvel {

// Stops at the first character outside the allowed set. Decoding whole characters lets the message
// for "tempé" show é and not one of its bytes. Whether another tag already has the id is not
// checked here.
std::optional<std::string> validate_tag_id(std::string_view id) {
  if (id.empty()) return std::string("A tag needs an id");
  for (std::size_t pos = 0; pos < id.size();) {
    const auto ch = korv::text::decode_utf8_at(id, pos);
    const char32_t c = ch.code;
    const bool ok = ch.valid && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
                                 (c >= U'0' && c <= U'9') || c == U'.' || c == U'_' || c == U'-');
    if (!ok) {
      // A whole character; an ill-formed byte is named by U+FFFD.
      const std::string shown = ch.valid ? std::string(id.substr(pos, ch.length)) : korv::text::to_utf8(c);
      return fmt::format("An id holds letters, digits, '.', '_' and '-', not '{}'", shown);
    }
    pos += ch.length;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> validate_site_name(const std::vector<Site>& sites, std::string_view text,
                                                           std::optional<std::string_view> renaming) {
  // Trimming comes before both tests, so a text of blanks counts as empty and " Bench " clashes
  // with "Bench".
  const std::string_view name = korv::text::trim_white_space(text);
  if (name.empty()) return std::unexpected(std::string("A site needs a name"));
  for (const auto& s : sites) {
    // Skipping the site's own entry lets a rename keep the name or change only its case, such as
    // Bench to bench.
    if (renaming && s.id == *renaming) continue;
    if (korv::text::ascii_iequals(s.name, name)) {
      return std::unexpected(fmt::format("There is a site named {} already", name));
    }
  }
  return std::string(name);
}

std::string site_display_name(const std::vector<Site>& sites, std::string_view id) {
  for (const auto& s : sites) {
    if (s.id == id) return s.name;
  }
  return std::string(id);
}

std::string project_display_name(const ProjectDoc& doc) {
  if (doc.path) {
    const auto name = doc.path->filename();
    // A path that ends in a slash, "." or ".." has no usable file name, so file_name is used. File
    // names may hold any bytes, hence the clean-up to valid UTF-8.
    if (!name.empty() && name != "." && name != "..") return korv::text::sanitize_utf8(name.native());
  }
  return doc.file_name;
}

std::string project_location_text(const ProjectDoc& doc, const std::optional<std::filesystem::path>& home) {
  if (doc.path) return tilde_path(*doc.path, home);
  return project_display_name(doc);
}

// Looks the home folder up on each call; without one, an empty home is passed on.
std::string project_location_text(const ProjectDoc& doc) {
  std::optional<std::filesystem::path> home;
  if (auto h = platform::home_folder()) home = std::filesystem::path(*h);
  return project_location_text(doc, home);
}

}  // namespace korvel
