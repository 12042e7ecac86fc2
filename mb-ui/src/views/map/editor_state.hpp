#pragma once
// The state of one map editor: the working copy of a map file, its selection, the cell being
// edited, the change counter its cached views are keyed by, and the unsaved flag.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/map.hpp"

namespace mb::ui {

// The register table cell being edited: its row and column, the text typed so far, whether
// the last attempt to apply it was refused, and whether the editor still has to take focus.
struct CellEdit {
  std::optional<std::size_t> row;
  std::uint8_t column = 0;
  std::string text;
  bool error = false;
  bool focus_request = false;
  void end() { row.reset(); text.clear(); error = false; focus_request = false; }
  // Starts editing a cell with the text it shows.
  void start(std::size_t at_row, std::uint8_t at_column, std::string shown) {
    row = at_row;
    column = at_column;
    text = std::move(shown);
    error = false;
    focus_request = true;
  }
};

// What the Table tab keeps between frames: the "Used by" texts of an engine publication, and
// the longest address text in a notation of a state of the map.
struct UsedByCache {
  std::vector<std::string> entries;
  std::uint64_t version = 0;
};
struct AddressWidthCache {
  std::string text;
  std::uint64_t change_counter = 0;
  std::size_t count = 0;
};

struct MapEditorState {
  std::string file_name;
  std::optional<DeviceMap> map;              // the working copy
  std::shared_ptr<const DeviceMap> source;   // the index entry the copy was taken from
  std::optional<std::size_t> selected;
  std::optional<std::size_t> scroll_to;
  CellEdit cell_edit;
  std::optional<UsedByCache> used_by;
  std::array<std::optional<AddressWidthCache>, address_notation_count> address_width;  // by notation
  std::uint64_t change_counter = 0;
  bool dirty = false;

  // Marks the working copy changed: its cached views are rebuilt and it is unsaved.
  void touch() { ++change_counter; dirty = true; }
};

// Where a map action reports its outcome; the view hands it to the workbench's toast.
using NoticeSlot = std::optional<korv::request::Notice>;

}  // namespace mb::ui
