#pragma once
// One queued UI action of the OPC UA front end: its kind number (0 to 55, plus the front end's
// own OpenTarget), a section byte and the payload the kind carries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/nodeid/node_id.hpp"
#include "live/page.hpp"
#include "views/alarms/condition_request.hpp"

namespace opc::ui {

// The second name of a number is the name other views queue it by; both are one kind.
enum class UiKind : std::uint8_t {
  OpenPage = 0,                  // `page`
  CloseAllTabs = 1,
  ToggleExplorerRow = 2,         // `text` the row key, "s:" or "c:" and a site key or connection id
  ShowSideView = 3,              // `section` the side view
  BrowseConnection = 4,          // `connection`
  BrowseSpace = 4,
  RefreshTree = 5,               // `connection`
  RefreshSpace = 5,
  ToggleVariableProperties = 6,
  SearchServer = 7,              // `connection`
  StopSearch = 8,                // `connection`
  OpenGoToNode = 9,              // `connection` optional
  OpenGoTo = 9,
  NewSubscription = 10,          // `connection` optional; `nodes`, or `text` the NodeId text of one item
  OpenNewSubscription = 10,
  NewSubscriptionWith = 10,
  CreateSubscription = 11,       // `connection`, `text` the name, `milliseconds`, `sampling_ms`, `nodes`
  EditSubscription = 12,         // `connection`, `subscription`
  OpenModifySubscription = 12,
  SaveSubscriptionSettings = 13, // `connection`, `subscription`, `text` the name, `milliseconds`, `sampling_ms`
  AskDeleteSubscription = 14,    // `connection`, `subscription`
  DeleteSubscription = 15,       // `connection`, `subscription`
  OpenSubscriptionTab = 16,      // `connection`, `subscription`, `text` the tab
  ToggleTreeNode = 17,           // `connection`, `nodes` the one node
  DecodeHex = 18,                // `text` the pasted hex
  TogglePublishing = 19,
  SetNotation = 20,              // `section` the notation
  ToggleRecording = 21,
  RecordActive = 21,
  ToggleRecordingOf = 22,        // `connection`
  RecordServer = 22,
  CopyText = 23,                 // `label`, `text`
  SaveAsWatchList = 24,          // `connection`, `subscription`
  SaveSubscriptionAsWatchList = 24,
  OpenWatchList = 25,
  LoadWatchList = 26,            // `text` the path
  SubscribeWatchList = 26,
  ReadNow = 27,                  // `connection`, `subscription`
  ExportItemsCsv = 28,           // `connection`, `subscription`, `handles` (empty: all items)
  ChangePublishingInterval = 29, // `connection`, `subscription`, `milliseconds`
  SetPublishingInterval = 29,
  OpenAddItems = 30,             // `connection`, `subscription`
  OpenAddItemsWith = 31,         // `connection`, `subscription`, `nodes` the preset
  AddItems = 32,                 // `connection`, `subscription`, `nodes`, `sampling_ms`, `queue_size`
  LoadNode = 33,                 // `connection`, `text` the NodeId text; `section` 1 reads again
  ReadNode = 33,
  RefreshServerStatus = 34,      // `connection`; `section` 1 for a refresh
  ReadServerNodes = 34,
  SetSpaceSearch = 35,           // `text`
  SetBrowseSearch = 35,
  AddTag = 36,                   // `connection`, `text` the NodeId text, `label`
  AddNodeToSubscription = 37,    // `connection`, `subscription`, `text` the NodeId text, `label`
  AddToSubscription = 37,
  OpenHistory = 38,              // `connection`, `text` the NodeId text
  SetItemQueueSize = 39,         // `connection`, `subscription`, `handles` the one item, `queue_size`
  NewConnection = 40,            // `connection` the site, optional
  EditConnection = 41,           // `connection`, `section` the editor section
  Connect = 42,
  Disconnect = 43,
  DuplicateConnection = 44,
  AskDeleteConnection = 45,
  DeleteConnection = 46,
  ReviewCertificate = 47,
  ExpandConnectionRows = 48,
  NewSite = 49,
  RenameSite = 50,               // `connection` the site name, optional
  DeleteSite = 51,               // `connection` the site name
  ExportConnections = 52,
  ImportExportConnections = 52,
  // ConditionRefresh of `connection` without `condition`; with it, the method request, asked
  // first on a live plant unless `flag` says it was confirmed.
  ConditionAction = 53,
  ConditionRefresh = 53,
  ConditionMethod = 53,
  SetSimFault = 54,              // `section` the fault, `flag` on or off
  SwitchSimFault = 54,
  ExportCertificate = 55,
  // A watch-list file (`text` the path, no connection) or a node (`text` the NodeId text on
  // `connection`).
  OpenTarget = 64,
  // The Browse panel's: a node of its tree flipped (`text` the NodeId text on `connection`).
  ToggleNode = 66,
};

struct OpcUiAction {
  UiKind kind = UiKind::OpenPage;
  std::uint8_t section = 0;  // SetNotation's notation, EditConnection's editor section, ...
  std::optional<Page> page;                // OpenPage
  std::optional<std::string> connection;   // the connection (a site name for the site kinds)
  std::uint32_t subscription = 0;          // the subscription kinds
  std::string text;                        // OpenSubscriptionTab's tab id; CopyText's text
  std::string label;                       // CopyText's label
  std::uint32_t milliseconds = 0;          // publishing intervals
  std::vector<std::uint32_t> handles;      // ExportItemsCsv's rows, in the order shown
  std::optional<ConditionMethodRequest> condition;  // ConditionAction's method request
  std::vector<NodeId> nodes;               // the node lists
  double sampling_ms = -1;                 // sampling intervals; -1 the publishing interval
  std::uint32_t queue_size = 0;            // AddItems, SetItemQueueSize
  bool flag = false;                       // reload, force, on, confirmed
  friend bool operator==(const OpcUiAction&, const OpcUiAction&) = default;

  static OpcUiAction of(UiKind kind) {
    OpcUiAction a;
    a.kind = kind;
    return a;
  }
  static OpcUiAction on(UiKind kind, std::optional<std::string> connection) {
    OpcUiAction a = of(kind);
    a.connection = std::move(connection);
    return a;
  }
  static OpcUiAction open(Page page) {
    OpcUiAction a = of(UiKind::OpenPage);
    a.page = std::move(page);
    return a;
  }
};

}  // namespace opc::ui
