/*
 * Shortens a path below the home folder to one starting with a tilde, for display, and replaces
 * bytes that are not UTF-8.
 */
#include "app/crash.hpp"
#include "crash/utf8_text.hpp"

namespace korvel {

std::string tilde_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home) {
  if (home && !home->empty()) {
    // Whole components only: a trailing separator of the home adds an empty last one.
    std::vector<std::filesystem::path> home_parts(home->begin(), home->end());
    while (home_parts.size() > 1 && home_parts.back().empty()) home_parts.pop_back();
    auto it = path.begin();
    bool prefix = true;
    for (const auto& part : home_parts) {
      // With home /home/u, /home/u/x gives ~/x, but /home/user/x stays whole because the component
      // user is not u.
      if (it == path.end() || *it != part) {
        prefix = false;
        break;
      }
      ++it;
    }
    if (prefix) {
      std::filesystem::path rest;
      for (; it != path.end(); ++it) rest /= *it;
      // The path is the home folder itself.
      if (rest.empty()) return "~";
      return "~/" + crash_detail::sanitize_utf8(rest.string());
    }
  }
  return crash_detail::sanitize_utf8(path.string());
}

}  // namespace korvel
