// The connection menu's entries that open the connection dialogs: "Edit connection…" and
// "Delete connection…", which asks in the confirmation dialog before anything is removed.
#include <imgui.h>
#include <imgui_internal.h>

#include "mb/ui/module.hpp"
#include "proto/glyph.hpp"
#include "vantry/rows.hpp"

namespace mb::ui {

void ModbusModule::connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) {
  if (!store.find_profile(entry.id)) return;
  std::optional<ModbusOp> chosen;
  if (vantry::kit_menu_item(MB_GLYPH("pencil"), "Edit connection\u2026", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked)
    chosen = op::EditConnection{entry.id};
  if (vantry::kit_menu_item(MB_GLYPH("trash-2"), "Delete connection\u2026", std::nullopt, true, true,
                            vantry::MenuItemKind::command)
          .clicked)
    chosen = op::DeleteConnection{entry.id};
  if (!chosen) return;
  run_op(ctx.requests, std::move(*chosen));
  apply_ui_events(ctx.requests);
  flush_engine_commands();
  if (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) ImGui::CloseCurrentPopup();
}

}  // namespace mb::ui
