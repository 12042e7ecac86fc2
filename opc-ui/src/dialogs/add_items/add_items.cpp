// The add-items dialog: NodeIds one per line, resolved, what is monitored left out, one action.
#include "dialogs/add_items/add_items.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "views/history/node_hint.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"

namespace opc::ui {
namespace {

// The lines at line feeds, a carriage return before one belonging to the break; a final break
// makes no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Blank lines are kept as empty views, because check_add_items turns the index into the line
  // number it reports. "a\r\n\nb" gives "a", "" and "b", while an empty text gives no lines. The
  // views point into the caller's text, which must outlive them.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only a carriage return directly before a line feed belongs to the break; one at the very end
    // of the text stays in the line.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

bool contains(const std::vector<NodeId>& nodes, const NodeId& node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

}  // namespace

// Reads the dialog without changing it, so what was typed stays as it was on failure;
// add_items_frame puts the returned message into dialog.error.
std::expected<AddItemsAccepted, std::string> check_add_items(const AddItemsDialog& dialog) {
  std::vector<NodeId> fresh;
  std::size_t already = 0;
  const auto lines = split_lines(dialog.node_text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = korv::text::trim_white_space(lines[i]);
    if (line.empty() || line.front() == '#') continue;
    auto node = views::node_id_hint(line, dialog.namespaces);
    if (!node) return std::unexpected(fmt::format("Line {}: {}", i + 1, node.error()));
    // Counts lines, not distinct nodes: with A monitored and the lines A, A, B, B, already ends at
    // 2 and fresh holds B once.
    if (contains(dialog.monitored, *node)) ++already;
    else if (!contains(fresh, *node)) fresh.push_back(std::move(*node));
  }
  // Two cases end with nothing to add: every NodeId typed is monitored already, or there was no
  // line but blanks and # lines.
  if (fresh.empty()) {
    if (already > 0) return std::unexpected(dialog.subscription_name + " is monitoring these already.");
    return std::unexpected(
        std::string("Type the NodeId of a variable, one per line, for example ns=2;s=Storage.T301.Level."));
  }
  const auto sampling = parse_sampling_interval(dialog.sampling_text);
  if (!sampling) return std::unexpected(std::string(sampling_interval_message));
  const auto queue = parse_queue_size(dialog.queue_text);
  if (!queue) return std::unexpected(std::string(queue_size_message));
  AddItemsAccepted out;
  if (already > 0) out.notice = DialogNotice{fmt::format("{} already monitored", already), dialog.subscription_name, std::string(vantry::icon_glyph("info").view())};
  out.action = action::AddItems{dialog.connection, dialog.subscription, std::move(fresh), *sampling, *queue};
  return out;
}

bool add_items_frame(AddItemsDialog& dialog, DialogContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::DialogSettings settings = dialog_frame_settings(
      "add-items", "Add items to " + dialog.subscription_name, vantry::icon_glyph("plus").view(),
      pal[vantry::Role::text_muted], 520);
  bool close_clicked = false;
  FooterClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        dialog_field_label("NodeIds", vantry::kit_font_medium(12), pal[vantry::Role::text]);
        // The flag is cleared before the editor is drawn, so the focus is asked for once and the
        // user can move it afterwards.
        const bool focus = dialog.focus_pending;
        dialog.focus_pending = false;
        // An edit of the list drops the last message, which may no longer fit the text, and the
        // hint comes back in its place.
        if (node_id_list_editor(dialog.node_text, focus).changed) dialog.error.reset();
        item_settings_fields(dialog.sampling_text, dialog.queue_text, dialog.error);
        if (dialog.error)
          dialog_error_hint(*dialog.error);
        else
          dialog_hint(vantry::icon_glyph("info").view(),
                      "One NodeId per line: `ns=2;s=Tag`, `i=2258` or `nsu=urn:example:plant;s=Tag`. A sampling "
                      "interval of `-1` follows the publishing interval.",
                      std::nullopt);
      },
      [&] { clicks = primary_and_cancel(footer_button("Add items", vantry::ButtonKind::primary)); });
  // Closing is tested before the primary button, so a frame that reports both queues nothing.
  if (close_clicked || clicks.cancel || vantry::dialog_should_close(response)) return false;
  if (!clicks.primary) return true;
  auto accepted = check_add_items(dialog);
  if (!accepted) {
    // The body is already drawn at this point, so the message shows from the next frame on.
    dialog.error = std::move(accepted.error());
    return true;
  }
  if (accepted->notice) context.notices.push_back(std::move(*accepted->notice));
  context.actions.push_back(std::move(accepted->action));
  return false;
}

}  // namespace opc::ui
