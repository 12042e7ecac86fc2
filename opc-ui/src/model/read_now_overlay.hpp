#pragma once
// Read-now rows handed to their subscription pages' overlays.
#include <vector>

#include "model/job_polls.hpp"
#include "views/items/page_state.hpp"

namespace opc::ui {

// Lays every result's rows over its page (connection and subscription) as overlay entries
// received at `gui_now`, each replacing an earlier one of its item; the entries wait for the
// page's next frame to learn the item's revision. A page that was never drawn gets its state
// made with its defaults; a row the page's grid already tracks is marked as changed at
// `gui_now`. `results` is empty afterwards.
void take_read_now(std::vector<ReadNowResult>& results, views::SubscriptionPageStore& store, double gui_now);

}  // namespace opc::ui
