#pragma once
// One queued UI action of the OPC UA front end: its kind number, a section byte and the payload
// the kind carries (a page, a connection, a subscription, a tab or site name, a label and text).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/ui/live/page.hpp"
#include "opc/ui/views/alarms/condition_request.hpp"

namespace opc::ui {

enum class UiKind : std::uint8_t {
  OpenPage = 0,
  ReadNode = 1,            // `text` the NodeId text on `connection`; `section` 1 reads again
  AddTag = 2,              // `text` the NodeId text on `connection`, `label` the node's name
  AddToSubscription = 3,   // `subscription`, `text` the NodeId text on `connection`, `label`
  NewSubscriptionWith = 11,  // `connection`, `text` the NodeId text of the one item
  OpenHistory = 13,        // `text` the NodeId text on `connection`
  BrowseSpace = 4,
  RefreshSpace = 5,
  ToggleVariableProperties = 6,
  SearchServer = 7,
  StopSearch = 8,
  OpenGoTo = 9,
  OpenNewSubscription = 10,
  OpenModifySubscription = 12,
  DeleteSubscription = 14,
  OpenSubscriptionTab = 16,
  TogglePublishing = 19,
  SetNotation = 20,
  RecordActive = 21,
  RecordServer = 22,
  CopyText = 23,
  SaveSubscriptionAsWatchList = 24,
  OpenWatchList = 25,
  SubscribeWatchList = 26,  // `text` the watch list's path
  ExportItemsCsv = 28,
  OpenAddItems = 30,
  ReadServerNodes = 34,    // `connection`; `section` 1 for a refresh
  NewConnection = 40,
  EditConnection = 41,
  Connect = 42,
  Disconnect = 43,
  DuplicateConnection = 44,
  DeleteConnection = 45,
  ReviewCertificate = 47,
  NewSite = 49,
  RenameSite = 50,
  DeleteSite = 51,
  ImportExportConnections = 52,
  SwitchSimFault = 54,     // `section` the fault's bit, `subscription` 1 on, 0 off
  ExportCertificate = 55,
  ReadNow = 60,
  SetPublishingInterval = 61,
  ConditionRefresh = 62,
  ConditionMethod = 63,
  OpenTarget = 64,
  SetBrowseSearch = 65,    // `text` the Browse panel's search text as typed
  ToggleNode = 66,         // `text` the NodeId text on `connection`
  SetItemQueueSize = 67,   // `subscription`, `handles` {client handle, queue size} on `connection`
};

struct OpcUiAction {
  UiKind kind = UiKind::OpenPage;
  std::uint8_t section = 0;  // SetNotation's notation, EditConnection's editor section
  std::optional<Page> page;                // OpenPage
  std::optional<std::string> connection;   // the connection (a site name for the site kinds)
  std::uint32_t subscription = 0;          // the subscription kinds
  std::string text;                        // OpenSubscriptionTab's tab id; CopyText's text
  std::string label;                       // CopyText's label
  std::uint32_t milliseconds = 0;          // SetPublishingInterval's interval
  std::vector<std::uint32_t> handles;      // ExportItemsCsv's rows, in the order shown
  std::optional<ConditionMethodRequest> condition;  // ConditionMethod
  // OpenTarget: a watch-list file (`text` the path, no connection) or a node (`text` the NodeId
  // text on `connection`).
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
