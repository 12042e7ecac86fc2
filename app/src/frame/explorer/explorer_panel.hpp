#pragma once
// The explorer side panel: its fill and border, the header of the tab chosen in the activity
// bar, the header buttons the front ends contribute, and the tab's body. It changes the App
// directly only for the search text and the Browse choice; everything else is queued.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "korv/records.hpp"

namespace korvel {

class App;

// A header button of a front end, with the front end's index.
struct PanelButtonEntry {
  std::size_t front_end = 0;
  korv::PanelButton button;
};

// A connected connection whose front end can browse it.
struct BrowseCandidate {
  std::size_t front_end = 0;
  std::string connection;
  friend bool operator==(const BrowseCandidate&, const BrowseCandidate&) = default;
};

// With a target, that front end's buttons for its connection; else every front end's.
std::vector<PanelButtonEntry> collect_panel_buttons(const App& app, korv::SideView section,
                                                    const std::optional<BrowseCandidate>& target);
// The connected, browsable connections in connection order.
std::vector<BrowseCandidate> browse_candidates(const App& app);
// The remembered choice when it is a candidate, else the first candidate.
std::optional<BrowseCandidate> browse_target_of(const App& app, const std::vector<BrowseCandidate>& candidates);

// The x of the panel's right border line: the centre of the physical pixel nearest half a
// point inside the edge.
float panel_border_x(float right, float pixels_per_point);

// Draws the panel into the region for this frame.
void explorer_panel(App& app, ImRect region);

}  // namespace korvel
