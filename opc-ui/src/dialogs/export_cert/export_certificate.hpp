#pragma once
// The export-our-certificate dialog's state as its openers leave it: the target path without
// extension, the outcome shown under it and the overwrite choice.
#include <optional>
#include <string>

namespace opc::ui {

struct ExportMessage {
  bool ok = false;
  std::string text;
};

struct ExportCertificateState {
  std::string path;  // written as path.der and path.pem
  std::optional<std::string> preview_path;
  std::optional<ExportMessage> message;
  bool replace = false;       // the next export overwrites files that exist
  bool focus_pending = true;  // the first frame focuses the path field
};

}  // namespace opc::ui
