#pragma once
// The App's own queue: every command given in the frame, in the dialogs, or asked for by a
// front end becomes one AppAction, carried out after the frame by App::run_actions.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frame/transfer/import_plan.hpp"
#include "korv/records.hpp"

namespace korvel {

// What a chosen palette or explorer entry stands for.
namespace pick {
struct RunAction {
  std::string action;
};
struct SideView {
  std::uint8_t view = 0;
};
struct Browse {
  std::string connection;
};
struct Tab {
  korv::TabRef tab;
};
}  // namespace pick
using PickTarget = std::variant<pick::RunAction, pick::SideView, pick::Browse, pick::Tab>;

// An independent copy of a target, texts included (the records own their targets).
inline PickTarget clone_open_target(const PickTarget& target) { return target; }

// The mode of the Tags view.
enum class TagsViewMode : std::uint8_t { tags = 0, pairs = 1, file = 2 };

// The App's own actions, one small struct each. Where a front end's request asks for the same
// thing, the request is the action: the shell queues it as it came.
namespace action {
// Tabs.
using OpenTab = korv::request::OpenTab;
struct SelectTab {
  std::size_t index = 0;
};
struct CloseTab {
  std::size_t index = 0;
};
struct CloseOtherTabs {
  std::size_t index = 0;
};
struct CloseAllTabs {};
struct MoveTab {
  std::size_t from = 0, to = 0;
};
// The palette and what its entries (and the explorer's) stand for.
struct TogglePalette {};
struct OpenPalette {
  std::string query;
};
struct Pick {
  std::optional<std::size_t> front_end;
  PickTarget target;
};
// The front ends' own actions and settings.
struct RunProtocolAction {
  std::size_t front_end = 0;
  std::string action;
};
struct SetNotation {
  std::size_t front_end = 0;
  std::string notation;
};
// The side panel and the explorer's tree.
struct ShowSideView {
  bool toggle = false;
  std::uint8_t view = 0;
};
struct HideSidePanel {};
using BrowseConnection = korv::request::BrowseConnection;
struct ToggleNode {
  std::string key;
};
// Connections and sites.
using RevealConnection = korv::request::RevealConnection;
struct OpenConnection {
  std::string connection;
};
struct NewConnection {
  std::optional<std::size_t> front_end;
};
struct NewConnectionInSite {
  std::string site;
};
struct MoveConnection {
  std::string connection, site;
};
struct SitePrompt {
  std::optional<std::string> site;
};
struct DeleteSite {
  std::string site;
};
// Recording, notices and the theme.
using ToggleRecording = korv::request::ToggleRecording;
using ShowToast = korv::request::Notice;
struct About {};
struct ToggleTheme {};
// The project and its files.
struct OpenProject {};
struct SaveProject {};
struct NewProject {};
struct ExportTags {};
struct Transfer {
  std::uint8_t mode = 0;
};
// Tags, pairs and the decoder.
struct OpenTags {
  TagsViewMode mode = TagsViewMode::tags;
  std::optional<std::string> tag;
};
using AddTag = korv::request::AddTag;
struct EditTag {
  std::string tag;
};
struct ShowTag {
  std::string tag;
};
struct WriteTag {
  std::string tag;
};
struct ConfirmDeleteTag {
  std::string tag;
};
struct AddPair {
  std::optional<std::string> source;
};
struct EditPair {
  std::string pair;
};
struct ConfirmDeletePair {
  std::string pair;
};
using OpenDecoder = korv::request::OpenDecoder;
}  // namespace action

// Every kind the queue carries: the App's own actions, and every kind of korv::WorkbenchRequest,
// which run_actions moves into the queue as it is. Each kind has one run() overload (see
// run_actions.cpp for the files that hold them); a kind without one does not compile.
using AppAction = std::variant<
    // Tabs.
    action::OpenTab, action::SelectTab, action::CloseTab, action::CloseOtherTabs, action::CloseAllTabs, action::MoveTab,
    korv::request::ConnectionRemoved,
    // The palette and the front ends.
    action::TogglePalette, action::OpenPalette, action::Pick, action::RunProtocolAction, action::SetNotation,
    // The side panel and the explorer.
    action::ShowSideView, korv::request::ShowSideView, action::HideSidePanel, action::BrowseConnection,
    action::ToggleNode,
    // Connections and sites.
    action::RevealConnection, action::OpenConnection, action::NewConnection, korv::request::NewConnectionOf,
    action::NewConnectionInSite, action::MoveConnection, action::SitePrompt, action::DeleteSite,
    // Recording, notices and the theme.
    action::ToggleRecording, action::ShowToast, action::About, action::ToggleTheme,
    // The project and its files.
    action::OpenProject, action::SaveProject, action::NewProject, action::ExportTags, action::Transfer,
    // Tags, pairs and the decoder.
    action::OpenTags, action::AddTag, action::EditTag, action::ShowTag, action::WriteTag, action::ConfirmDeleteTag,
    action::AddPair, action::EditPair, action::ConfirmDeletePair, action::OpenDecoder>;

// What a pending file dialog is for.
enum class FileDialogKind : std::uint8_t {
  open_project = 0,
  save_project = 1,
  export_tags = 2,
  export_connections = 3,
  import_connections = 4,
};

// The state of the dialogs the actions open; the dialogs themselves draw from it.
struct SitePromptState {
  std::optional<std::string> site;  // present: renaming
  std::string name;
  std::string error;
};
// An address taken from a choice (or the edited tag's), with the text the Address field showed.
struct PickedAddress {
  korv::TagAddress address;
  std::string text;
};
struct TagDialogState {
  std::optional<std::string> connection;
  std::optional<PickedAddress> picked;
  std::vector<korv::TagDraft> choices;     // the address choices of `choices_for`
  std::optional<std::string> choices_for;  // the connection `choices` were asked of
  std::string address, id, label, unit, error;
  std::optional<std::string> editing;
  bool id_touched = false, label_touched = false, scroll = false;
};
struct PairDialogState {
  std::optional<std::string> source, published;
  std::string id, tolerance, label, via, error;
  std::optional<std::string> editing;
};
struct DeleteConfirmation {
  bool pair = false;  // false: a tag
  std::string id;
};

}  // namespace korvel
