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
// A Good row with a server time whose source clock is more than 2 s apart from the server's.
bool clocks_apart(const SubscriptionRow& row);

// The notices of the subscriptions' rows come from the counts their build made (NoticeRows)
// when it made them, without a look at every row.
std::vector<ConnectionNotice> connection_notices(const std::vector<LiveConnection>& connections);

}  // namespace opc::ui
