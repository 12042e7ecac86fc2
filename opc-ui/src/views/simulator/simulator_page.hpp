#pragma once
// The simulator page: what the in-process bench serves, its restart banners, the seven fault
// switches and the grid of its generated nodes with their live values.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/server/page_widgets.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

struct SimFaultSwitch {
  std::string_view title;
  std::string_view note;
};
// The seven faults by bit number.
const std::array<SimFaultSwitch, 7>& sim_fault_switches();

// "no faults", "1 fault on", "3 faults on", or "restarting the server"; with its colour.
struct SimStateText {
  std::string text;
  vantry::Role colour;
};
SimStateText sim_state_text(const BenchView& bench);
// The details pane's footer.
std::string sim_footer_text(std::uint32_t restarts);
// The tooltip of the header's logins: the setting that holds the operator's password, the file
// it is read from at start (none: no configuration folder, so nothing is kept) and how it is
// changed, and whether the default is in force. Never the password itself.
std::string sim_operator_login_text(const std::optional<std::filesystem::path>& settings_file, bool default_in_force);
// The one banner: the failed restart's, else the restart's; none otherwise. `tinted` is the
// error banner's background.
struct SimBanner {
  NoticeBanner notice;
  bool tinted = false;
};
std::optional<SimBanner> sim_banner(const BenchView& bench, const vantry::Palette& theme);

// How a value cell is drawn for a status: the colour, italic (Uncertain) or struck (Bad).
struct SimValueStyle {
  vantry::Role colour;
  bool italic = false;
  bool struck = false;
};
SimValueStyle sim_value_style(std::uint32_t status);
// The node cell's stripe: danger for Bad, warning for Uncertain, none for Good.
std::optional<vantry::Role> sim_stripe(std::uint32_t status);

// The SwitchSimFault action of a flipped switch.
OpcUiAction sim_fault_action(std::uint8_t bit, bool on);

// `login_text` is the logins' tooltip (sim_operator_login_text).
void simulator_page(const LiveConnection& connection, const BenchView& bench, std::string_view login_text,
                    std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
