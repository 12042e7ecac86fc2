#include "store/import_job.hpp"

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"

namespace opc::ui {

ImportOutcome read_export_outcome(const std::filesystem::path& path) {
  // The dialog names the file itself: the reason stands alone after its "Could not read the
  // file: ".
  auto text = korv::read_whole_file(path);
  if (!text) return std::unexpected(korv::read_error_reason(path, std::move(text.error())));
  if (!korv::text::is_valid_utf8(*text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return read_export_text(*text);
}

void read_export_file(std::filesystem::path path, Sender<ImportOutcome> sender, std::function<void()> repaint) {
  sender.send(read_export_outcome(path));  // dropped without a word when nobody waits
  if (repaint) repaint();
  sender.reset();
}

}  // namespace opc::ui
