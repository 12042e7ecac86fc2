#pragma once
// What the user should know about each connection, subscription and item, derived afresh from
// the model's connections on every rebuild: errors first, then warnings, then infos.
#include <string>
#include <vector>

#include "model/model.hpp"

namespace opc::ui {

// "host:port".
std::string server_address(const LiveConnection& connection);
// "caption · display name", or the display name alone.
std::string item_label(const SubscriptionRow& row);

// A Good row with an update whose source time is over 2 s from the server's: its clocks differ,
// which the notices tell.
bool clock_skew_noticed(const SubscriptionRow& row);

// The notices of the subscriptions' rows come from the counts their build made (NotGoodRows)
// when it made them, without a look at every row.
std::vector<ConnectionNotice> connection_notices(const std::vector<LiveConnection>& connections);

}  // namespace opc::ui
