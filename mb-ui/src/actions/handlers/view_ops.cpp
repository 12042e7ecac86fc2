// The operations that open a tab and set the state of the view it shows: a tab, a device's pane,
// the scan tab's probe of a device and the address tool.
#include <algorithm>

#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"

namespace mb::ui {

void run(OpsContext&, OpRequests& requests, op::OpenTab& o) { korv::push_open_tab(requests, std::move(o.tab)); }

void run(OpsContext& c, OpRequests& requests, op::OpenDevicePane& o) {
  const auto view = ModbusView::device(o.unit);
  korv::TabRef tab = view.tab_key(o.connection);
  tab.extra = std::string(device_pane_key(o.pane));
  korv::push_open_tab(requests, std::move(tab));
  if (auto* d = std::get_if<DeviceViewState>(&c.view_state(o.connection, view)))
    d->pane = static_cast<DevicePane>(std::min<std::uint8_t>(o.pane, 3));
}

void run(OpsContext& c, OpRequests& requests, op::ScanDeviceRanges& o) {
  std::size_t position = 0;
  if (const SidebarNode* node = c.row_of(o.connection)) {
    for (std::size_t i = 0; i < node->devices.size(); ++i)
      if (node->devices[i].unit == o.unit) {
        position = i;
        break;
      }
  }
  const auto view = ModbusView::of(ModbusView::Kind::Scan);
  korv::push_open_tab(requests, view.tab_key(o.connection));
  if (auto* s = std::get_if<ScanViewState>(&c.view_state(o.connection, view))) {
    s->probe_device = position;
    s->show_probe = true;
  }
}

void run(OpsContext& c, OpRequests& requests, op::OpenAddressTool& o) {
  c.open_address_tool(requests, o.connection, o.unit_given ? std::optional(o.unit) : std::nullopt);
}

}  // namespace mb::ui
