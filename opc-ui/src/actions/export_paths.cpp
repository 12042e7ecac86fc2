/*
 * Completes the path a file dialog returned and records whether a suffix was added, which
 * ask_again needs to know.
 */
#include "actions/export_paths.hpp"

#include <algorithm>
#include <system_error>

namespace opc::ui {

ChosenPath with_csv_extension(const std::filesystem::path& chosen) {
  const std::string name = chosen.filename().string();
  // The search skips the first character: ".hidden" becomes ".hidden.csv", while "log.txt" stays.
  if (name.size() > 1 && name.find('.', 1) != std::string::npos) return {chosen, false};
  std::filesystem::path out = chosen;
  out += ".csv";
  return {out, true};
}

ChosenPath with_watch_extension(const std::filesystem::path& chosen) {
  std::string ext = chosen.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  if (ext == ".yml" || ext == ".yaml") return {chosen, false};
  std::filesystem::path out = chosen;
  out += ".uawatch.yaml";
  return {out, true};
}

bool ask_again(const ChosenPath& chosen) {
  std::error_code ec;
  // With an error code a failed lookup gives false instead of throwing.
  return chosen.suffixed && std::filesystem::exists(chosen.path, ec);
}

}  // namespace opc::ui
