/*
 * Exchanges the working map's registers with a CSV file and reports the outcome in the notice
 * slot. Export turns the list into text and leaves the editor state alone. Import reads and parses
 * the whole file before it touches the map, so a failure at any step keeps the old list; a success
 * replaces it in memory and marks the map unsaved.
 */
#include "views/map/csv_file.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "views/common/glyph.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "mb/map_csv.hpp"

namespace mb::ui {

std::string display_path(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::string prefix = home;
    // Without the closing slash, HOME=/home/u would also claim /home/u2/m.csv. With it,
    // /home/u/m.csv shows as ~/m.csv and the other path in full.
    if (!prefix.ends_with('/')) prefix.push_back('/');
    if (text.starts_with(prefix)) return "~/" + text.substr(prefix.size());
  }
  return text;
}

void export_map_csv_file(NoticeSlot& notice, const MapEditorState& state, const std::filesystem::path& path,
                         const TextWriter& writer) {
  if (!state.map) return;
  const std::string text = export_map_csv(state.map->registers);
  const auto written = writer ? writer(path, text) : korv::write_text_file(path, text);
  if (!written) {
    notice = korv::request::Notice{"Could not export", written.error().message(), MB_GLYPH("circle-x")};
    return;
  }
  notice = korv::request::Notice{"Map exported", fmt::format("{} · {} rows", display_path(path), state.map->registers.size()),
                                 MB_GLYPH("download")};
}

void import_map_csv_file(NoticeSlot& notice, MapEditorState& state, const std::filesystem::path& path,
                         std::optional<std::filesystem::path> fixed_folder) {
  const std::string name = path.filename().string();
  const auto bytes = korv::read_whole_file(path);
  // Starts out as an error so that a failed read leaves no list to import.
  std::expected<std::vector<MapRegister>, CsvError> registers = std::unexpected(CsvError{});
  if (bytes) registers = import_map_csv(*bytes);
  // A file that cannot be read as text, bytes that are not UTF-8 included: in the folder beside
  // the map the user is told which file to put there.
  const bool unreadable = !bytes || (!registers && registers.error().kind == CsvError::Kind::NotUtf8);
  // A file that is valid text but has a bad row does not stop here: its own parse error is more
  // use than being told where to put the file.
  if (unreadable && fixed_folder) {
    notice = korv::request::Notice{"No CSV to import", fmt::format("Put {} in {}", name, fixed_folder->string()),
                                   MB_GLYPH("file-input")};
    return;
  }
  if (!bytes) {
    notice = korv::request::Notice{"Could not import the CSV", bytes.error(), MB_GLYPH("circle-x")};
    return;
  }
  if (!registers) {
    notice = korv::request::Notice{"Could not import the CSV", registers.error().text(), MB_GLYPH("circle-x")};
    return;
  }
  // Counted now, because the move below empties the vector.
  const std::size_t count = registers->size();
  if (state.map) {
    state.map->registers = std::move(*registers);
    // Selection and cell edit are indexes into the old list and could point to a different
    // register, or past the end, in the new one.
    state.selected.reset();
    state.cell_edit.end();
    state.touch();
  }
  notice = korv::request::Notice{"CSV imported", fmt::format("{} registers from {} (unsaved)", count, name),
                                 MB_GLYPH("file-input")};
}

}  // namespace mb::ui
