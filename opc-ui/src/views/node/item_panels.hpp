#pragma once
// The node panels the subscription page's item details show under its "Open node": the
// item's NodeId notations, its DataValue and its write panel.
#include <cstdint>

#include "actions/node_notation.hpp"
#include "model/model.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

struct WritePanelCtx;

// The write panel only with the write state at hand (`write` not null).
void item_detail_panels(const LiveConnection& connection, const SubscriptionRow& item, NodeNotation notation,
                           WritePanelCtx* write, vantry::Palette theme);

}  // namespace opc::ui
