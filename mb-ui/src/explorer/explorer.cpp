// The explorer branch of a Modbus connection: its view rows, its device rows and their menu,
// the search filter over devices and maps, and the connection entries the shell lists.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/fold_case.hpp"
#include "explorer/explorer.hpp"
#include "store/settings.hpp"
#include "explorer/labels.hpp"
#include "views/common/glyph.hpp"
#include "views/views.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;
using StatusKind = engine::ConnectionStatus::Kind;

// The result views the caller's characters and must not outlive them; a text of only whitespace
// gives an empty view. The casts are needed because std::isspace is undefined for negative char
// values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

korv::ConnStatus shell_status(StatusKind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a new status
  // kind. Disconnected leaves the switch and becomes offline.
  switch (kind) {
    case StatusKind::Connecting: return korv::ConnStatus::connecting;
    case StatusKind::Connected: return korv::ConnStatus::connected;
    case StatusKind::Failed: return korv::ConnStatus::failed;
    case StatusKind::Serving: return korv::ConnStatus::simulator;
    case StatusKind::Disconnected: break;
  }
  return korv::ConnStatus::offline;
}

// One badge of a branch row, in the tree's trail kinds.
struct Badge {
  // For the glyph-and-label kinds `text` holds the glyph and `text2` the words; the other kinds
  // leave `text2` empty.
  vantry::TrailKind kind = vantry::TrailKind::faint_text;
  std::string text;
  std::string text2;
};

// One line of the branch before it is drawn. Whether `device` is set tells device rows from view
// rows, and it decides if the row gets the search filter, the "more" button and the menus.
struct BranchRow {
  std::string glyph;
  std::string label;
  std::optional<std::string> pill;
  std::optional<Badge> badge;
  korv::TabRef tab;
  std::optional<std::size_t> device;  // index into the node's devices
};

std::vector<BranchRow> view_rows(const SidebarNode& node, const std::string& id) {
  std::vector<BranchRow> rows;
  // A simulator has a single page, so it returns before the bus, traffic and scan rows are added.
  if (std::holds_alternative<SimulatorLink>(node.link)) {
    rows.push_back({MB_GLYPH("flask-conical"), "Simulator", std::nullopt,
                    Badge{vantry::TrailKind::faint_text, node.serving ? "serving" : "stopped", {}}, ModbusView::of(ModbusView::Kind::Sim).tab_key(id),
                    std::nullopt});
    return rows;
  }
  // These stand for any link the tests below don't recognise: the row is then called "Bus" and its
  // badge has no text.
  std::string label = "Bus";
  std::string badge;
  if (const auto* serial = std::get_if<SerialLink>(&node.link)) {
    // Only the view is shortened, not the stored label: "/dev/ttyUSB0" shows as "ttyUSB0", and a
    // label without the prefix stays whole.
    std::string_view port = serial->label;
    while (port.starts_with("/dev/")) port.remove_prefix(5);
    badge = std::string(port);
  } else if (const auto* rot = std::get_if<RtuOverTcpLink>(&node.link)) {
    badge = fmt::format("{} {}", rot->baud, rot->line);
  } else if (const auto* tcp = std::get_if<TcpLink>(&node.link)) {
    // Only the wording changes for TCP; the row still opens the same Bus view under the same kind
    // of tab key.
    label = "Devices";
    badge = tcp->host;
  }
  rows.push_back({MB_GLYPH("activity"), label, std::nullopt, Badge{vantry::TrailKind::mono_text, badge, {}},
                  ModbusView::of(ModbusView::Kind::Bus).tab_key(id), std::nullopt});
  rows.push_back({MB_GLYPH("arrow-left-right"), "Traffic", std::nullopt, std::nullopt,
                  ModbusView::of(ModbusView::Kind::Traffic).tab_key(id), std::nullopt});
  rows.push_back({MB_GLYPH("radar"), "Scan", std::nullopt, std::nullopt,
                  ModbusView::of(ModbusView::Kind::Scan).tab_key(id), std::nullopt});
  return rows;
}

BranchRow device_row(const SidebarDevice& d, const std::string& id, std::size_t index) {
  std::optional<Badge> badge;
  // Tested before the status, so a device that is switched off reads "not polled" whatever status
  // it last had.
  if (!d.enabled) {
    badge = Badge{vantry::TrailKind::faint_text, "not polled", {}};
  } else {
    switch (d.status) {
      case DeviceRowStatus::Answering:
        // An answering device without a measured time gets no badge at all; with 12 it shows "12
        // ms".
        if (d.reply_ms) badge = Badge{vantry::TrailKind::mono_text, fmt::format("{} ms", *d.reply_ms), {}};
        break;
      case DeviceRowStatus::NotAnswering: badge = Badge{vantry::TrailKind::danger_glyph_label, MB_GLYPH("circle-x"), "no reply"}; break;
      case DeviceRowStatus::Alarm: badge = Badge{vantry::TrailKind::warning_glyph_label, MB_GLYPH("alert-triangle"), "alarm"}; break;
      case DeviceRowStatus::Offline: badge = Badge{vantry::TrailKind::faint_text, "offline", {}}; break;
    }
  }
  // The index refers to the node's full device list, not to the filtered branch, so it still finds
  // the right device when the search hides some rows.
  return {MB_GLYPH("cpu"), d.name, std::to_string(d.unit), std::move(badge), ModbusView::device(d.unit).tab_key(id),
          index};
}

bool map_matches(const MapsIndex& maps, const std::string& file, std::string_view search) {
  // An empty search matches no map here, while device_matches accepts every device for it; callers
  // deal with the empty search themselves.
  if (search.empty() || maps.empty()) return false;
  auto it = maps.find(file);
  // A file that isn't in the index, or whose entry holds no map, counts as no match, so the
  // registers are read only when there are some.
  if (it == maps.end() || !it->second.map) return false;
  for (const auto& r : it->second.map->registers) {
    if (korv::folded_contains(r.name, search) || korv::folded_contains(r.label, search)) return true;
  }
  return false;
}

// Draws the entry as well as reporting its click. In the menu below, conditions therefore stand
// left of the &&, where a false one keeps the entry from being drawn.
bool menu_item(std::string_view glyph, std::string_view label, bool danger = false) {
  return vantry::kit_menu_item(glyph, label, std::nullopt, danger, true, vantry::MenuItemKind::command).clicked;
}

// The device menu's entries; a click appends its operation.
void device_menu_entries(const SidebarNode& node, const SidebarDevice& d, std::vector<ModbusOp>& ops) {
  const std::string& id = node.id;
  const bool sim = std::holds_alternative<SimulatorLink>(node.link);
  vantry::kit_menu_heading(fmt::format("unit {} · {}", d.unit, d.name));
  // The number picks the pane in the device's page: 0 registers, 1 chart, 2 traffic and 3 block
  // write.
  if (menu_item(vantry::icon_glyph("panels-top-bottom").view(), "Registers")) ops.push_back(op::OpenDevicePane{id, 0, d.unit});
  if (menu_item(vantry::icon_glyph("chart-line").view(), "Chart")) ops.push_back(op::OpenDevicePane{id, 1, d.unit});
  if (menu_item(vantry::icon_glyph("arrow-left-right").view(), "Traffic")) ops.push_back(op::OpenDevicePane{id, 2, d.unit});
  // Offered as the device's page offers it: a writable register group on a writable connection.
  if (!node.read_only && d.block_write && menu_item(vantry::icon_glyph("list-ordered").view(), "Block write"))
    ops.push_back(op::OpenDevicePane{id, 3, d.unit});
  vantry::kit_separator();
  if (!sim && menu_item(vantry::icon_glyph("radar").view(), "Scan address ranges"))
    ops.push_back(op::ScanDeviceRanges{id, d.unit});
  if (!sim && menu_item(vantry::icon_glyph("binary").view(), "Read or write an address…"))
    ops.push_back(op::OpenAddressTool{id, true, d.unit});
  // The map's tab key is made without a connection id, so the same map file opened from two
  // connections leads to the same tab.
  if (!d.map_file.empty() && menu_item(vantry::icon_glyph("file-braces").view(), fmt::format("Edit {}", d.map_file)))
    ops.push_back(op::OpenTab{ModbusView::map(d.map_file).tab_key(std::nullopt)});
  if (menu_item(vantry::icon_glyph("file-braces").view(), "Change map\u2026")) ops.push_back(op::ChangeDeviceMap{id, d.unit});
  // The mbpoll command is offered for serial and plain TCP links only, which leaves out RTU over
  // TCP and the simulator.
  const bool mbpoll = std::holds_alternative<SerialLink>(node.link) || std::holds_alternative<TcpLink>(node.link);
  if (mbpoll && menu_item(vantry::icon_glyph("terminal").view(), "Copy as mbpoll command"))
    ops.push_back(op::CopyMbpollCommand{id, d.unit});
  // Exactly one of the two entries is drawn, and the operation carries the wanted state, the
  // opposite of the current one.
  if (d.enabled ? menu_item(vantry::icon_glyph("pause").view(), "Disable polling")
                : menu_item(vantry::icon_glyph("play").view(), "Enable polling"))
    ops.push_back(op::SetDevicePolling{id, !d.enabled, d.unit});
  vantry::kit_separator();
  if (menu_item(vantry::icon_glyph("trash-2").view(), "Remove device", true)) ops.push_back(op::RemoveDevice{id, d.unit});
}

void device_menu(const SidebarNode& node, const SidebarDevice& d, const vantry::Response& anchor, bool from_more,
                 std::vector<ModbusOp>& ops) {
  // Seeded with the anchor's id and a different name for each way of opening, so every row's
  // context menu and "more" menu is a popup of its own.
  const ImGuiID pid = ImHashStr(from_more ? "mb-device-more" : "mb-device-menu", 0, anchor.id);
  if (from_more ? anchor.clicked : anchor.secondary_clicked) {
    ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    // Set only in the frame that opens the menu, putting it 4 points under the button. The context
    // menu gets no position here.
    if (from_more) ImGui::SetNextWindowPos({anchor.rect.Min.x, anchor.rect.Max.y + 4});
  }
  if (!ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None)) return;
  // The panel's end is called only after a begin that returned true, so nothing may return between
  // this line and the end of the function.
  if (!vantry::kit_menu_panel_begin(pid, 8, 4)) return;
  // `ops` may already hold operations from other rows, so a pick is recognised by growth: 1 before
  // and 2 after means an entry was clicked and the menu closes.
  const std::size_t before = ops.size();
  device_menu_entries(node, d, ops);
  // A press on an entry makes that entry the active item, which must not read as a press
  // outside the menu: the entry acts on the release.
  const bool pressed_outside =
      ImGui::IsMouseClicked(0) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (ops.size() != before || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) || pressed_outside)
    ImGui::CloseCurrentPopup();
  vantry::kit_menu_panel_end();
}

}  // namespace

bool device_matches(const SidebarDevice& d, std::string_view search) {
  if (search.empty()) return true;
  if (korv::folded_contains(d.name, search) || korv::folded_contains(d.map_file, search)) return true;
  std::string_view rest = search;
  // "unit 7" is cut to "7", and a bare "7" works too. The prefix has to be in lower case, and the
  // number is compared whole, so "17" doesn't find unit 7 by its number.
  if (rest.size() > 4 && rest.starts_with("unit ")) rest.remove_prefix(5);
  const auto unit = strict_unsigned(trim(rest), 255);
  return unit && *unit == d.unit;
}

const SidebarNode* row_in(const std::vector<SidebarNode>& rows, std::string_view id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const SidebarNode& n) { return n.id == id; });
  // Points into the caller's vector, so it holds only until that vector changes; null means no row
  // has the id.
  return it == rows.end() ? nullptr : &*it;
}

std::vector<korv::ConnectionEntry> connection_entries(const ModbusStore& store, const EngineLink& engine) {
  // The entries are built while the engine's model is being read and returned by value, so none of
  // them refers to the model afterwards.
  return engine.read([&](const engine::SharedModel& m) {
    std::vector<korv::ConnectionEntry> out;
    out.reserve(store.profiles.size());
    for (const auto& p : store.profiles) {
      korv::ConnectionEntry e;
      e.id = p.id;
      e.name = p.name;
      e.initials = korv::name_initials(p.name);
      e.color = p.color;
      e.site = p.site;
      e.live_plant = p.live_plant;
      e.read_only = p.read_only;
      e.kind = korv::kind_modbus;
      auto it = std::find_if(m.connections.begin(), m.connections.end(),
                             [&](const engine::ConnectionState& c) { return c.profile.id == p.id; });
      // The engine supplies nothing but the status. A saved connection it doesn't hold is still
      // listed, with the entry's default status.
      if (it != m.connections.end()) e.status = shell_status(it->status.kind);
      out.push_back(std::move(e));
    }
    return out;
  });
}

bool rows_match_search(const std::vector<SidebarNode>& rows, const ModbusStore& store, std::string_view connection,
                       std::string_view search) {
  // Without a search nothing counts as a hit; device_matches would otherwise accept every device.
  // The connection's own name isn't tested here, only its devices and their maps.
  if (search.empty()) return false;
  const SidebarNode* node = row_in(rows, connection);
  if (node == nullptr) return false;
  return std::any_of(node->devices.begin(), node->devices.end(), [&](const SidebarDevice& d) {
    return device_matches(d, search) || map_matches(store.maps, d.map_file, search);
  });
}

std::vector<ModbusOp> explorer_branch(const SidebarNode* connection_row, const ModbusStore& store,
                                      const std::optional<korv::TabRef>& active_tab, std::string_view search) {
  if (connection_row == nullptr) return {};
  const SidebarNode& node = *connection_row;
  // Units whose map has a register matching the search. If "volt" is found only in unit 3's map
  // and nowhere else, this holds 3 and the branch is that one device row, without the view rows.
  std::vector<std::uint8_t> map_units;
  // An empty search counts as a name match, and a name match shows the whole branch: the view rows
  // and every device.
  bool name_matches = search.empty();
  if (!search.empty()) {
    for (const auto& d : node.devices)
      if (map_matches(store.maps, d.map_file, search)) map_units.push_back(d.unit);
    name_matches = korv::folded_contains(node.name, search);
  }
  std::vector<BranchRow> branch;
  if (name_matches) branch = view_rows(node, node.id);
  for (std::size_t i = 0; i < node.devices.size(); ++i) {
    const auto& d = node.devices[i];
    if (name_matches || device_matches(d, search) ||
        std::find(map_units.begin(), map_units.end(), d.unit) != map_units.end())
      branch.push_back(device_row(d, node.id, i));
  }

  std::vector<ModbusOp> ops;
  const vantry::Palette pal = vantry::kit_theme();
  // Keeps the ids of row 0 in one connection apart from those of row 0 in another, since rows are
  // numbered from zero in each branch.
  ImGui::PushID(node.id.c_str());
  for (std::size_t i = 0; i < branch.size(); ++i) {
    const BranchRow& b = branch[i];
    // Declared in the loop body because row.trail only points at it; it has to live until
    // tree_show has drawn the row.
    vantry::TreeTrailItem trail;
    if (b.badge) {
      trail.kind = b.badge->kind;
      trail.colour = pal[vantry::Role::text_faint];
      trail.text = b.badge->text;
      trail.text2 = b.badge->text2;
    }
    vantry::TreeRow row;
    row.icon = b.glyph;
    row.label = b.label;
    row.depth = 2;
    if (b.badge) row.trail = std::span<const vantry::TreeTrailItem>(&trail, 1);
    if (b.pill) row.pill = *b.pill;
    if (b.device) row.filter = search;
    row.more = b.device.has_value();
    row.selected = korv::TabRef::same_tab(active_tab, b.tab);
    const vantry::TreeRowResponse r = vantry::tree_show(vantry::kit_id("mb-branch", static_cast<int>(i)), row);
    if (r.row.clicked) ops.push_back(op::OpenTab{b.tab});
    if (b.device) {
      ImGui::PushID(static_cast<int>(i));
      // Called every frame and not just on a click, because an open menu has to be drawn again
      // each time. The row's menu opens on a secondary click, the button's on a normal one.
      device_menu(node, node.devices[*b.device], r.row, false, ops);
      if (r.more) device_menu(node, node.devices[*b.device], *r.more, true, ops);
      ImGui::PopID();
    }
  }
  ImGui::PopID();
  // Nothing is carried out while drawing, so an operation such as removing a device can't change
  // the list the loop is walking.
  return ops;
}

}  // namespace mb::ui
