// The go-to-node dialog: a server chooser when more than one is connected, the NodeId field,
// its hint line, and the submission that opens the node's page.
#include "dialogs/go_to_node/go_to_node.hpp"

#include <functional>

#include <imgui.h>

#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "views/history/node_hint.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

std::expected<OpcUiAction, std::string> submit_go_to_node(const GoToNode& dialog) {
  // One check covers both an empty list, where index 0 is already out of range, and an index past
  // the end. Enter in the field reaches this function even while the "Open node" button is
  // disabled, so the check cannot be left to the button.
  if (dialog.server >= dialog.servers.size()) return std::unexpected(std::string(no_server_connected));
  const GoToServer& server = dialog.servers[dialog.server];
  // The text is read with the chosen server's namespaces, so the same text can give another result
  // after the server is changed. On failure the hint's own message is passed on, and
  // go_to_node_frame shows it under the field.
  auto node = views::node_id_hint(dialog.node_text, server.namespaces);
  if (!node) return std::unexpected(std::move(node.error()));
  // The page gets the NodeId written out again from the parsed value, not the text as typed.
  return action::OpenPage{NodePage{server.connection, node_id_text(*node)}};
}

std::vector<MarkupSection> go_to_node_hint(const GoToNode& dialog) {
  const std::string name = dialog.server < dialog.servers.size() ? dialog.servers[dialog.server].name : std::string();
  std::vector<MarkupSection> out{{"Read on ", false, false}};
  // The name is added as a finished section and does not go through markup_sections, so back
  // quotes or asterisks in a server's name stay visible and cannot switch the style of what
  // follows.
  if (!name.empty()) out.push_back({name, false, true});
  for (MarkupSection& s : markup_sections(". Write it as `ns=2;s=Tag`, `i=2258` or `nsu=urn:example:plant;s=Tag`."))
    out.push_back(std::move(s));
  return out;
}

namespace {

// The server box: taller than the kit's select, the name proportional and nearer the left edge,
// a larger chevron softened towards the fill, a list that scrolls past 300 points, and its
// focus halo only for keyboard use.
constexpr vantry::SelectLook server_box_look{.height = 32,
                                             .text_font = vantry::proportional(13),
                                             .text_left = 11,
                                             .text_reserve = 48,
                                             .chevron_size = 16,
                                             .chevron_inset = 19,
                                             .chevron_fill_mix = 0.5f,
                                             .list_max_height = 300,
                                             .focus_ring_when_shown = true};

}  // namespace

GoToNodeFlags go_to_node_dialog(GoToNode& dialog) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::DialogSettings settings = dialog_frame_settings("go-to-node", "Go to a NodeId", vantry::icon_glyph("arrow-up-right").view(),
                                                      pal[vantry::Role::text_muted], 520);
  // With this order "Open node" is drawn first and stands left of "Cancel", so this footer does
  // not use primary_and_cancel, which draws its buttons the other way round.
  settings.footer_left_to_right = true;
  // The flags start afresh in each call, so a click or an Enter counts for one frame. The
  // callbacks below fill them in by reference.
  GoToNodeFlags flags;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, flags.close,
      [&] {
        const float width = ImGui::GetContentRegionAvail().x;
        // Each label and its field form a group, 6 points apart inside it, 12 between groups.
        const auto group = [](const std::function<void()>& items) {
          ImGui::BeginGroup();
          ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
          items();
          // Popped before EndGroup, which moves the cursor on by the spacing then in force: the
          // distance to the next group is the dialog's, not the 6 used inside.
          ImGui::PopStyleVar();
          ImGui::EndGroup();
        };
        // With a single server there is nothing to choose and `dialog.server` stays as it was.
        if (dialog.servers.size() >= 2) {
          std::vector<std::string> names;
          // The names keep the order of `dialog.servers`, so the index the select box changes is
          // valid for both lists.
          for (const GoToServer& s : dialog.servers) names.push_back(s.name);
          group([&] {
            dialog_field_label("Server", vantry::kit_font_medium(12), pal[vantry::Role::text]);
            ImGui::PushID("go-to-server");
            // An error may come from the namespaces of the server chosen before, so another choice
            // clears it and the hint returns.
            if (vantry::kit_select("", names, dialog.server, width, server_box_look)) dialog.error.reset();
            ImGui::PopID();
          });
        }
        vantry::Response field;
        group([&] {
          dialog_field_label("NodeId", vantry::kit_font_medium(12), pal[vantry::Role::text]);
          // The focus is asked for once. Left pending, it would be taken back to this field on
          // every frame and the server box could not keep it.
          if (dialog.focus_pending) {
            ImGui::SetKeyboardFocusHere();
            dialog.focus_pending = false;
          }
          field = vantry::kit_text_field(dialog.node_text, "ns=2;s=Intake.P101.Speed", true, width);
        });
        if (field.changed) dialog.error.reset();
        // Both conditions are needed: the field also loses focus on Tab or a click elsewhere, and
        // Enter may be pressed while another control has the focus.
        if (field.lost_focus && enter_pressed()) {
          flags.open = true;
          flags.entered = field;
        }
        // One line is shown at a time: an error comes first, then the missing server, then the
        // help on how to write a NodeId.
        if (dialog.error)
          dialog_error_hint(*dialog.error);
        else if (dialog.server >= dialog.servers.size())
          dialog_hint(vantry::icon_glyph("plug-zap-2").view(), no_server_connected, pal[vantry::Role::warning]);
        else
          dialog_hint(vantry::icon_glyph("info").view(), go_to_node_hint(dialog), std::nullopt);
      },
      [&] {
        if (vantry::kit_button(footer_button("Open node", vantry::ButtonKind::primary, !dialog.servers.empty())).clicked)
          flags.open = true;
        ImGui::SameLine(0, 8);
        if (vantry::kit_button(footer_button("Cancel", vantry::ButtonKind::quiet)).clicked) flags.cancel = true;
      });
  if (vantry::dialog_should_close(response)) flags.close = true;
  return flags;
}

bool go_to_node_frame(GoToNode& dialog, DialogContext& context) {
  const GoToNodeFlags flags = go_to_node_dialog(dialog);
  // Closing wins over opening when both are reported in the same frame, and nothing is queued
  // then.
  if (flags.cancel || flags.close) return false;
  if (!flags.open) return true;
  auto action = submit_go_to_node(dialog);
  if (!action) {
    dialog.error = std::move(action.error());
    // Refused on Enter: the field keeps the keys, so the NodeId is corrected by typing on at once.
    if (flags.entered) vantry::kit_keep_editing(*flags.entered);
    return true;
  }
  // The action is queued here, not carried out; false then closes the dialog.
  context.actions.push_back(std::move(*action));
  return false;
}

}  // namespace opc::ui
