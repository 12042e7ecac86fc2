/*
 * Finds the user's downloads folder. The lookup goes from the user-dirs.dirs file in the
 * configuration folder to Downloads under HOME and then to the system's temporary folder. The
 * environment comes in through a lookup function, and the parser works on text alone, so both can
 * run without touching the real environment.
 */
#include "korv/downloads.hpp"

#include <string>
#include <system_error>

#include "korv/read_file.hpp"

namespace korv {
namespace {

bool is_folder(const std::filesystem::path& p) {
  // The error_code overload keeps a failed lookup from throwing; such a path simply counts as no
  // folder.
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::filesystem::path> user_dirs_download(std::string_view text, const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  // Reads on after a hit, so the last usable entry wins; a malformed line is skipped and leaves an
  // earlier result in place.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with("XDG_DOWNLOAD_DIR")) continue;
    line = trim(line.substr(16));
    // Also drops longer names that share the prefix, such as XDG_DOWNLOAD_DIRS.
    if (!line.starts_with('=')) continue;
    line = trim(line.substr(1));
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    line = line.substr(1, line.size() - 2);
    std::string value;
    if (line.starts_with("$HOME")) {
      // Without a home the entry cannot be expanded and is passed over.
      if (home.empty()) continue;
      value = home.string();
      // Appends what follows the five characters of $HOME: "$HOME/Files" with home /home/u becomes
      // /home/u/Files.
      value += line.substr(5);
    } else if (line.starts_with('/')) {
      value = std::string(line);
    } else {
      continue;  // the file's format allows only absolute paths or paths under $HOME
    }
    found = std::filesystem::path(value);
  }
  return found;
}

std::filesystem::path downloads_folder(const EnvLookup& env) {
  const std::optional<std::string> home = env("HOME");
  std::filesystem::path config;
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of .config under HOME.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') config = *xdg;
  else if (home && !home->empty()) config = std::filesystem::path(*home) / ".config";
  if (!config.empty()) {
    if (auto text = read_whole_file(config / "user-dirs.dirs")) {
      // An entry naming a folder that does not exist is not used; the search goes on below.
      if (auto dir = user_dirs_download(*text, home ? std::filesystem::path(*home) : std::filesystem::path());
          dir && is_folder(*dir))
        return *dir;
    }
  }
  if (home && !home->empty() && is_folder(std::filesystem::path(*home) / "Downloads"))
    return std::filesystem::path(*home) / "Downloads";
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

std::filesystem::path downloads_folder() { return downloads_folder(getenv_string); }

}  // namespace korv
