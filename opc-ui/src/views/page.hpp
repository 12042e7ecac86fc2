#pragma once
// One page of the OPC UA workspace, as a tab shows it: a connection's server, alarms or other
// page, a node, a subscription, the certificates, the decoder, the simulator, a watch list or
// a recording. Two pages are equal when they are of one kind with the same content.
#include <cstdint>
#include <string>
#include <variant>

namespace opc::ui {

struct ServerPage {
  std::string conn;
  friend bool operator==(const ServerPage&, const ServerPage&) = default;
};
struct AlarmsPage {
  std::string conn;
  friend bool operator==(const AlarmsPage&, const AlarmsPage&) = default;
};
// The pages of a connection as a whole: its wire trace and its history reads.
enum class ConnectionView : std::uint8_t { Trace, History };
struct ConnectionPage {
  std::string conn;
  ConnectionView which = ConnectionView::Trace;
  friend bool operator==(const ConnectionPage&, const ConnectionPage&) = default;
};
struct NodePage {
  std::string conn;
  std::string node;
  friend bool operator==(const NodePage&, const NodePage&) = default;
};
// The tabs of a subscription page.
enum class SubscriptionTab : std::uint8_t { Items = 0, Chart = 1, Publishing = 2, Trace = 3 };
struct SubscriptionPage {
  std::string conn;
  std::uint32_t sub = 0;
  friend bool operator==(const SubscriptionPage&, const SubscriptionPage&) = default;
};
struct CertificatesPage {
  friend bool operator==(const CertificatesPage&, const CertificatesPage&) = default;
};
struct DecoderPage {
  friend bool operator==(const DecoderPage&, const DecoderPage&) = default;
};
struct SimulatorPage {
  friend bool operator==(const SimulatorPage&, const SimulatorPage&) = default;
};
struct WatchListPage {
  std::string path;
  friend bool operator==(const WatchListPage&, const WatchListPage&) = default;
};
struct RecordingPage {
  std::string folder;
  friend bool operator==(const RecordingPage&, const RecordingPage&) = default;
};

using Page = std::variant<ServerPage, AlarmsPage, ConnectionPage, NodePage, SubscriptionPage, CertificatesPage,
                          DecoderPage, SimulatorPage, WatchListPage, RecordingPage>;

}  // namespace opc::ui
