#pragma once
// One queued UI action of the OPC UA front end: a variant of the action families, each family a
// variant of one small struct per action with its own fields.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "actions/node_notation.hpp"
#include "korv/records.hpp"
#include "dialogs/new_conn/editor_section.hpp"
#include "views/page.hpp"
#include "opc/nodeid/node_id.hpp"
#include "views/alarms/condition_request.hpp"

namespace opc::ui {

namespace action {

// ---- Pages, tabs, explorer rows and the views' switches ----
struct OpenPage {
  Page page{};
  bool operator==(const OpenPage&) const = default;
};
struct CloseAllTabs {
  bool operator==(const CloseAllTabs&) const = default;
};
struct ToggleExplorerRow {
  std::string row{};  // "s:" and a site key, or "c:" and a connection id
  bool operator==(const ToggleExplorerRow&) const = default;
};
struct ShowSideView {
  korv::SideView view = korv::SideView::explorer;
  bool operator==(const ShowSideView&) const = default;
};
struct BrowseSpace {
  std::string connection{};
  bool operator==(const BrowseSpace&) const = default;
};
struct RefreshSpace {
  std::string connection{};
  bool operator==(const RefreshSpace&) const = default;
};
struct ToggleVariableProperties {
  bool operator==(const ToggleVariableProperties&) const = default;
};
struct ToggleTreeNode {
  std::string connection{};
  NodeId node{};
  bool operator==(const ToggleTreeNode&) const = default;
};
struct DecodeHex {
  std::string hex{};  // the pasted text
  bool operator==(const DecodeHex&) const = default;
};
struct SetNotation {
  NodeNotation notation = NodeNotation::Index;
  bool operator==(const SetNotation&) const = default;
};
struct CopyText {
  std::string label{};
  std::string text{};
  bool operator==(const CopyText&) const = default;
};
struct OpenGoToNode {
  std::optional<std::string> connection{};  // none: the active tab's, then the Browse panel's
  bool operator==(const OpenGoToNode&) const = default;
};
struct SetSpaceSearch {
  std::string text{};
  bool operator==(const SetSpaceSearch&) const = default;
};

// ---- Subscriptions ----
struct NewSubscription {
  std::optional<std::string> connection{};  // none: the active tab's, then the first connected
  std::vector<NodeId> nodes{};              // the items it starts with
  std::string node_text{};                  // or the NodeId text of one item
  bool operator==(const NewSubscription&) const = default;
};
struct CreateSubscription {
  std::string connection{};
  std::string name{};
  std::uint32_t publishing_ms = 0;
  double sampling_ms = -1;  // -1 the publishing interval
  std::vector<NodeId> nodes{};
  bool operator==(const CreateSubscription&) const = default;
};
struct SaveSubscriptionSettings {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::string name{};
  std::uint32_t publishing_ms = 0;
  double sampling_ms = -1;
  bool operator==(const SaveSubscriptionSettings&) const = default;
};
struct SetPublishingInterval {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::uint32_t publishing_ms = 0;
  bool operator==(const SetPublishingInterval&) const = default;
};
struct EditSubscription {
  std::string connection{};
  std::uint32_t subscription = 0;
  bool operator==(const EditSubscription&) const = default;
};
struct AskDeleteSubscription {
  std::string connection{};
  std::uint32_t subscription = 0;
  bool operator==(const AskDeleteSubscription&) const = default;
};
struct DeleteSubscription {
  std::string connection{};
  std::uint32_t subscription = 0;
  bool operator==(const DeleteSubscription&) const = default;
};
struct OpenSubscriptionTab {
  std::string connection{};
  std::uint32_t subscription = 0;
  SubscriptionTab tab = SubscriptionTab::Items;
  bool operator==(const OpenSubscriptionTab&) const = default;
};
struct TogglePublishing {
  bool operator==(const TogglePublishing&) const = default;
};

// ---- Monitored items, reads and tags ----
struct ReadNow {
  std::string connection{};
  std::uint32_t subscription = 0;
  bool operator==(const ReadNow&) const = default;
};
struct OpenAddItems {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::vector<NodeId> nodes{};  // the dialog's preset, may be empty
  bool operator==(const OpenAddItems&) const = default;
};
struct AddItems {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::vector<NodeId> nodes{};
  double sampling_ms = -1;
  std::uint32_t queue_size = 0;
  bool operator==(const AddItems&) const = default;
};
struct AddToSubscription {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::string node_text{};
  std::string label{};
  bool operator==(const AddToSubscription&) const = default;
};
struct SetItemQueueSize {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::uint32_t handle = 0;
  std::uint32_t queue_size = 0;
  bool operator==(const SetItemQueueSize&) const = default;
};
struct AddTag {
  std::string connection{};
  std::string node_text{};
  std::string label{};
  bool operator==(const AddTag&) const = default;
};

// ---- Watch lists and the items CSV ----
struct ExportItemsCsv {
  std::string connection{};
  std::uint32_t subscription = 0;
  std::vector<std::uint32_t> handles{};  // the rows in the order shown; empty: all items
  bool operator==(const ExportItemsCsv&) const = default;
};
struct LoadWatchList {
  std::string path{};
  bool operator==(const LoadWatchList&) const = default;
};
struct SaveAsWatchList {
  std::string connection{};
  std::uint32_t subscription = 0;
  bool operator==(const SaveAsWatchList&) const = default;
};

// ---- Certificate review and the server search ----
struct ReviewCertificate {
  std::string connection{};
  bool operator==(const ReviewCertificate&) const = default;
};
struct SearchServer {
  std::string connection{};
  bool operator==(const SearchServer&) const = default;
};

// ---- Alarms, the bench simulator and recordings ----
struct ConditionRefresh {
  std::string connection{};
  bool operator==(const ConditionRefresh&) const = default;
};
// A condition method, asked first on a live plant unless it was confirmed.
struct ConditionMethod {
  std::string connection{};
  ConditionMethodRequest call{};
  bool confirmed = false;
  bool operator==(const ConditionMethod&) const = default;
};
struct SetSimFault {
  std::uint8_t fault = 0;
  bool on = false;
  bool operator==(const SetSimFault&) const = default;
};
struct ToggleRecording {  // the active connection's
  bool operator==(const ToggleRecording&) const = default;
};
struct ToggleRecordingOf {
  std::string connection{};
  bool operator==(const ToggleRecordingOf&) const = default;
};

// ---- Saved connections and sites ----
struct Connect {
  std::string connection{};
  bool operator==(const Connect&) const = default;
};
struct Disconnect {
  std::string connection{};
  bool operator==(const Disconnect&) const = default;
};
struct EditConnection {
  std::string connection{};
  EditorSection section = EditorSection::General;
  bool operator==(const EditConnection&) const = default;
};
struct DuplicateConnection {
  std::string connection{};
  bool operator==(const DuplicateConnection&) const = default;
};
struct AskDeleteConnection {
  std::string connection{};
  bool operator==(const AskDeleteConnection&) const = default;
};
struct DeleteConnection {
  std::string connection{};
  bool operator==(const DeleteConnection&) const = default;
};
struct ExpandConnectionRows {
  std::string connection{};
  bool operator==(const ExpandConnectionRows&) const = default;
};
struct NewConnection {
  std::optional<std::string> site{};
  EditorSection section = EditorSection::General;  // the section the editor opens on
  bool operator==(const NewConnection&) const = default;
};
struct NewSite {
  bool operator==(const NewSite&) const = default;
};
struct RenameSite {
  std::optional<std::string> site{};  // none: a new site instead
  bool operator==(const RenameSite&) const = default;
};
struct DeleteSite {
  std::string site{};
  bool operator==(const DeleteSite&) const = default;
};
struct ExportConnections {
  bool operator==(const ExportConnections&) const = default;
};
struct ExportCertificate {
  bool operator==(const ExportCertificate&) const = default;
};

// ---- Carried out on the module's own records ----
struct OpenWatchList {
  bool operator==(const OpenWatchList&) const = default;
};
struct StopSearch {
  std::string connection{};
  bool operator==(const StopSearch&) const = default;
};
struct ReadNode {
  std::string connection{};
  std::string node_text{};
  bool again = false;  // read again although the page holds a read
  bool operator==(const ReadNode&) const = default;
};
// A watch-list file (`target` the path, no connection) or a node (`target` the NodeId text on
// `connection`).
struct OpenTarget {
  std::optional<std::string> connection{};
  std::string target{};
  bool operator==(const OpenTarget&) const = default;
};
// The Browse panel's: a node of its tree flipped.
struct ToggleNode {
  std::string connection{};
  std::string node_text{};
  bool operator==(const ToggleNode&) const = default;
};
struct OpenHistory {
  std::string connection{};
  std::string node_text{};
  bool operator==(const OpenHistory&) const = default;
};
struct ReadServerNodes {
  std::string connection{};
  bool refresh = false;  // false: only when nothing was read yet
  bool operator==(const ReadServerNodes&) const = default;
};

}  // namespace action

using PageAction = std::variant<action::OpenPage, action::CloseAllTabs, action::ToggleExplorerRow, action::ShowSideView,
                                action::BrowseSpace, action::RefreshSpace, action::ToggleVariableProperties,
                                action::ToggleTreeNode, action::DecodeHex, action::SetNotation, action::CopyText,
                                action::OpenGoToNode, action::SetSpaceSearch>;
using SubscriptionAction =
    std::variant<action::NewSubscription, action::CreateSubscription, action::SaveSubscriptionSettings,
                 action::SetPublishingInterval, action::EditSubscription, action::AskDeleteSubscription,
                 action::DeleteSubscription, action::OpenSubscriptionTab, action::TogglePublishing>;
using ItemAction = std::variant<action::ReadNow, action::OpenAddItems, action::AddItems, action::AddToSubscription,
                                action::SetItemQueueSize, action::AddTag>;
using WatchCsvAction = std::variant<action::ExportItemsCsv, action::LoadWatchList, action::SaveAsWatchList>;
using ReviewSearchAction = std::variant<action::ReviewCertificate, action::SearchServer>;
using AlarmSimRecordingAction = std::variant<action::ConditionRefresh, action::ConditionMethod, action::SetSimFault,
                                             action::ToggleRecording, action::ToggleRecordingOf>;
using ConnectionAction =
    std::variant<action::Connect, action::Disconnect, action::EditConnection, action::DuplicateConnection,
                 action::AskDeleteConnection, action::DeleteConnection, action::ExpandConnectionRows,
                 action::NewConnection, action::NewSite, action::RenameSite, action::DeleteSite,
                 action::ExportConnections, action::ExportCertificate>;
using ModuleAction = std::variant<action::OpenWatchList, action::StopSearch, action::ReadNode, action::OpenTarget,
                                  action::ToggleNode, action::OpenHistory, action::ReadServerNodes>;

using OpcUiAction = std::variant<PageAction, SubscriptionAction, ItemAction, WatchCsvAction, ReviewSearchAction,
                                 AlarmSimRecordingAction, ConnectionAction, ModuleAction>;

// The action of type T inside its family; null when the action is another one.
template <class T, class Family>
struct family_holds : std::false_type {};
template <class T, class... A>
struct family_holds<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};

template <class T>
const T* action_if(const OpcUiAction& a) {
  return std::visit(
      [](const auto& family) -> const T* {
        if constexpr (family_holds<T, std::decay_t<decltype(family)>>::value) return std::get_if<T>(&family);
        else return nullptr;
      },
      a);
}
template <class T>
bool holds_action(const OpcUiAction& a) {
  return action_if<T>(a) != nullptr;
}

}  // namespace opc::ui
