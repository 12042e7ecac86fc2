/*
 * Turns the numeric encoding id of a service message into the service's name, and the three-letter
 * type of a transport message into its name. The ids sit in one constant table that is searched by
 * bisection, so its rows must stay in ascending order, which is checked at compile time. Both
 * lookups return nothing for an unknown input, and leave the fallback text to the caller.
 */
#include "opc/codec/service_names.hpp"

#include <algorithm>
#include <array>

namespace opc {

namespace {

// The size is spelled out, so a new row has to raise it as well; more rows than the size do not
// compile. A row goes at the place its id gives it, not next to related services:
// FindServersOnNetworkRequest is near the end because its id is 12208.
constexpr std::array<ServiceName, 79> services{{
    {397, "ServiceFault"},
    {422, "FindServersRequest"},
    {425, "FindServersResponse"},
    {428, "GetEndpointsRequest"},
    {431, "GetEndpointsResponse"},
    {437, "RegisterServerRequest"},
    {440, "RegisterServerResponse"},
    {446, "OpenSecureChannelRequest"},
    {449, "OpenSecureChannelResponse"},
    {452, "CloseSecureChannelRequest"},
    {455, "CloseSecureChannelResponse"},
    {461, "CreateSessionRequest"},
    {464, "CreateSessionResponse"},
    {467, "ActivateSessionRequest"},
    {470, "ActivateSessionResponse"},
    {473, "CloseSessionRequest"},
    {476, "CloseSessionResponse"},
    {479, "CancelRequest"},
    {482, "CancelResponse"},
    {488, "AddNodesRequest"},
    {491, "AddNodesResponse"},
    {494, "AddReferencesRequest"},
    {497, "AddReferencesResponse"},
    {500, "DeleteNodesRequest"},
    {503, "DeleteNodesResponse"},
    {506, "DeleteReferencesRequest"},
    {509, "DeleteReferencesResponse"},
    {527, "BrowseRequest"},
    {530, "BrowseResponse"},
    {533, "BrowseNextRequest"},
    {536, "BrowseNextResponse"},
    {554, "TranslateBrowsePathsToNodeIdsRequest"},
    {557, "TranslateBrowsePathsToNodeIdsResponse"},
    {560, "RegisterNodesRequest"},
    {563, "RegisterNodesResponse"},
    {566, "UnregisterNodesRequest"},
    {569, "UnregisterNodesResponse"},
    {615, "QueryFirstRequest"},
    {618, "QueryFirstResponse"},
    {621, "QueryNextRequest"},
    {624, "QueryNextResponse"},
    {631, "ReadRequest"},
    {634, "ReadResponse"},
    {664, "HistoryReadRequest"},
    {667, "HistoryReadResponse"},
    {673, "WriteRequest"},
    {676, "WriteResponse"},
    {700, "HistoryUpdateRequest"},
    {703, "HistoryUpdateResponse"},
    {712, "CallRequest"},
    {715, "CallResponse"},
    {751, "CreateMonitoredItemsRequest"},
    {754, "CreateMonitoredItemsResponse"},
    {763, "ModifyMonitoredItemsRequest"},
    {766, "ModifyMonitoredItemsResponse"},
    {769, "SetMonitoringModeRequest"},
    {772, "SetMonitoringModeResponse"},
    {775, "SetTriggeringRequest"},
    {778, "SetTriggeringResponse"},
    {781, "DeleteMonitoredItemsRequest"},
    {784, "DeleteMonitoredItemsResponse"},
    {787, "CreateSubscriptionRequest"},
    {790, "CreateSubscriptionResponse"},
    {793, "ModifySubscriptionRequest"},
    {796, "ModifySubscriptionResponse"},
    {799, "SetPublishingModeRequest"},
    {802, "SetPublishingModeResponse"},
    {826, "PublishRequest"},
    {829, "PublishResponse"},
    {832, "RepublishRequest"},
    {835, "RepublishResponse"},
    {841, "TransferSubscriptionsRequest"},
    {844, "TransferSubscriptionsResponse"},
    {847, "DeleteSubscriptionsRequest"},
    {850, "DeleteSubscriptionsResponse"},
    {12208, "FindServersOnNetworkRequest"},
    {12209, "FindServersOnNetworkResponse"},
    {12211, "RegisterServer2Request"},
    {12212, "RegisterServer2Response"},
}};

// service_name_of would miss existing ids in an unsorted table without any error, so a misplaced
// row stops the build instead.
static_assert(std::is_sorted(services.begin(), services.end(),
                             [](const ServiceName& a, const ServiceName& b) { return a.encoding_id < b.encoding_id; }));

}  // namespace

std::span<const ServiceName> service_name_table() { return services; }

std::optional<std::string_view> service_name_of(std::uint32_t encoding_id) {
  const auto it = std::lower_bound(services.begin(), services.end(), encoding_id,
                                   [](const ServiceName& s, std::uint32_t id) { return s.encoding_id < id; });
  // lower_bound gives the first row whose id is not below the one sought, so equality still has to
  // be tested: 630 lands on the row of 631 and yields nothing, and an id above 12212 lands on the
  // end.
  if (it == services.end() || it->encoding_id != encoding_id) return std::nullopt;
  return it->name;
}

// The match is exact and case-sensitive, on the three letters without the chunk type: "HEL" is
// found, "HELF" is not. MSG, OPN and CLO give nothing, since they carry a service that is named by
// its encoding id.
std::optional<std::string_view> transport_message_name(std::string_view message_type) {
  if (message_type == "HEL") return "Hello";
  if (message_type == "ACK") return "Acknowledge";
  if (message_type == "ERR") return "Error";
  if (message_type == "RHE") return "ReverseHello";
  return std::nullopt;
}

}  // namespace opc
