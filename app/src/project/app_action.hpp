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

namespace action {
struct OpenTab { korv::TabRef tab; };                                      // 0
struct Pick { std::optional<std::size_t> front_end; PickTarget target; };  // 1
struct RunProtocolAction { std::size_t front_end = 0; std::string action; };  // 2
struct ShowSideView { bool toggle = false; std::uint8_t view = 0; };       // 3
struct HideSidePanel {};                                                   // 4
struct BrowseConnection { std::string connection; };                       // 5
struct TogglePalette {};                                                   // 6
struct OpenPalette { std::string query; };                                 // 7
struct NewConnection { std::optional<std::size_t> front_end; };            // 8
struct ToggleRecording { std::optional<std::string> connection; };         // 9
struct ShowToast { std::string title, detail, glyph; korv::ToastKind kind = korv::ToastKind::neutral; };  // 10
struct OpenProject {};                                                     // 11
struct SaveProject {};                                                     // 12
struct NewProject {};                                                      // 13
struct ExportTags {};                                                      // 14
struct ToggleTheme {};                                                     // 15
struct About {};                                                           // 16
struct SelectTab { std::size_t index = 0; };                               // 17
struct CloseTab { std::size_t index = 0; };                                // 18
struct CloseOtherTabs { std::size_t index = 0; };                          // 19
struct CloseAllTabs {};                                                    // 20
struct MoveTab { std::size_t from = 0, to = 0; };                          // 21
struct ToggleNode { std::string key; };                                    // 22
struct RevealConnection { std::string connection; };                       // 23
struct OpenConnection { std::string connection; };                         // 24
struct SetNotation { std::size_t front_end = 0; std::string notation; };   // 25
struct OpenTags { TagsViewMode mode = TagsViewMode::tags; std::optional<std::string> tag; };  // 26
struct OpenDecoder { std::string format; std::vector<std::uint8_t> bytes; };  // 27
struct NewConnectionInSite { std::string site; };                          // 28
struct SitePrompt { std::optional<std::string> site; };                    // 29
struct DeleteSite { std::string site; };                                   // 30
struct MoveConnection { std::string connection, site; };                   // 31
struct AddTag { std::optional<korv::TagDraft> draft; };                    // 32
struct AddPair { std::optional<std::string> source; };                     // 33
struct Transfer { std::uint8_t mode = 0; };                                // 34
struct ShowTag { std::string tag; };                                       // 35
struct WriteTag { std::string tag; };                                      // 36
struct EditTag { std::string tag; };                                       // 37
struct ConfirmDeleteTag { std::string tag; };                              // 38
struct EditPair { std::string pair; };                                     // 39
struct ConfirmDeletePair { std::string pair; };                            // 40
}  // namespace action

using AppAction = std::variant<
    action::OpenTab, action::Pick, action::RunProtocolAction, action::ShowSideView, action::HideSidePanel,
    action::BrowseConnection, action::TogglePalette, action::OpenPalette, action::NewConnection,
    action::ToggleRecording, action::ShowToast, action::OpenProject, action::SaveProject, action::NewProject,
    action::ExportTags, action::ToggleTheme, action::About, action::SelectTab, action::CloseTab,
    action::CloseOtherTabs, action::CloseAllTabs, action::MoveTab, action::ToggleNode, action::RevealConnection,
    action::OpenConnection, action::SetNotation, action::OpenTags, action::OpenDecoder,
    action::NewConnectionInSite, action::SitePrompt, action::DeleteSite, action::MoveConnection, action::AddTag,
    action::AddPair, action::Transfer, action::ShowTag, action::WriteTag, action::EditTag, action::ConfirmDeleteTag,
    action::EditPair, action::ConfirmDeletePair>;

static_assert(std::variant_size_v<AppAction> == 41);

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
