#pragma once
// The file names the export and save dialogs' answers become: ".csv" added to a name without
// an extension, ".uawatch.yaml" to a watch list that is not YAML already. A name that got a
// suffix and now names an existing file is asked about again, never replaced unasked.
#include <filesystem>

namespace opc::ui {

struct ChosenPath {
  std::filesystem::path path;
  bool suffixed = false;  // the dialog's answer had no such suffix
};

// No dot after the file name's first character: ".csv" added.
ChosenPath with_csv_extension(const std::filesystem::path& chosen);
// ".yml" or ".yaml" in any letter case stays; else ".uawatch.yaml" is added to the name.
ChosenPath with_watch_extension(const std::filesystem::path& chosen);
// A suffixed path whose file exists: the dialog opens again on that name.
bool ask_again(const ChosenPath& chosen);

}  // namespace opc::ui
