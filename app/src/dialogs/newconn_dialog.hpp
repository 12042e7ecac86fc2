#pragma once
// The new-connection dialog: which protocol does the new connection speak? One row per front
// end with its count of saved connections, then the Discover row. A choice is queued as an
// action; the dialog keeps no state beyond the App's open flag and waiting site.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "actions/app_action.hpp"
#include "registry/registry.hpp"

namespace korvel {

class App;

struct PickerRow {
  std::string count_text;  // "{n} saved"
  std::string glyph;
  std::string name;
  std::string summary;
  std::size_t index = 0;
};

// One row per front end in registry order; the counts follow the merged connection list.
std::vector<PickerRow> picker_rows(const Registry& registry);

// A discovery action picked in the Discover menu this frame.
struct DiscoverPick {
  std::size_t front_end = 0;
  PickTarget target;
};

// What one frame of the dialog gave.
struct NewConnFrame {
  std::optional<std::size_t> chosen;
  std::optional<DiscoverPick> pick;
  bool close = false;  // the header's Close or the closing rule
  bool cancel_clicked = false;
};

// Applies a frame's outcome: a pick closes and queues Pick; else a row queues NewConnection
// (the dialog stays open until that runs); else a close or Cancel closes and drops the site.
void newconn_apply(App& app, NewConnFrame frame);

// The dialog's turn in the dialog pass; nothing while it is closed.
void newconn_dialog(App& app);

}  // namespace korvel
