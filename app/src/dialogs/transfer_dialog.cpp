// The connections import and export dialog: every protocol's connections written to one
// exchange file, and the chosen entries of such a file saved through their front ends.
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "frame/transfer/import_list.hpp"
#include "frame/transfer/import_row_cell.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

constexpr vantry::IconText kUpload = vantry::icon_glyph("upload");

// Zero takes the plural too, as in "Imported 0 connections."
std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

std::string connections_count_text(std::string_view verb, std::size_t n) {
  return fmt::format("{} {} connection{}", verb, n, plural(n));
}

std::string import_result_line(const ImportResult& result) {
  std::string line = connections_count_text("Imported", result.imported.size());
  if (result.skipped != 0) line += fmt::format(", {} skipped", result.skipped);
  return line + ".";
}

// Rows, items and the selection share one index: row i is described by plan.rows[i], its content
// is plan.items[i], and it is chosen when the selection holds i. A failed save is noted and the
// loop goes on, so the entries saved before it stay saved.
ImportResult import_chosen_connections(App& app, ImportPlan plan) {
  ImportResult result;
  korv::ShellCtx ctx = app.shell_ctx();
  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    const ImportRow& row = plan.rows[i];
    const std::optional<ImportItem>* item = i < plan.items.size() ? &plan.items[i] : nullptr;
    const bool chosen = plan.selection.contains(i);
    // The order of the tests matters: the pointer and then the optional must be known to hold
    // something before front_end is read. That value is an index into the registry's front ends,
    // hence the bound.
    if (item == nullptr || !*item || !chosen || (*item)->front_end >= app.registry.front_ends.size()) {
      // A row left unchosen counts as skipped as well, but only a row with an error adds a
      // problem. Leaving one good row of four out gives "Imported 3 connections, 1 skipped." with
      // no warning.
      ++result.skipped;
      if (row.error) result.problems.push_back(*row.error);
      continue;
    }
    const ImportItem& it = **item;
    const std::string label = import_row_cell(row, false).label;
    auto saved = app.registry.front_ends[it.front_end]->import_connection(ctx, it.accepted, it.accepted.record.site);
    if (!saved) {
      ++result.skipped;
      result.problems.push_back(fmt::format("{} not saved: {}", label, saved.error()));
      continue;
    }
    // The entries after this one see the id as taken.
    app.snapshot.connection_ids.push_back(*saved);
    // Moving the id out comes after the copy into the snapshot above; the other way round the
    // snapshot would receive a moved-from string.
    result.imported.push_back(std::move(*saved));
    if (row.note) result.notes.push_back(fmt::format("{}: {}", label, *row.note));
  }
  // Placed before the site loop because the lookups below go through registry.entry and count on
  // finding the new connections there. An id that is not found is passed over.
  merge_protocol_connections(app.registry);
  app.sync_connection_ids();
  std::vector<korv::Site>& sites = app.project.project.sites;
  // If the file holds the sites "plant" and "lab" and the imported connections use only "plant",
  // only "plant" is added. A site whose id the project already has is left as it is, not
  // overwritten.
  for (const korv::Site& site : plan.sites) {
    const bool used = std::any_of(result.imported.begin(), result.imported.end(), [&](const std::string& id) {
      const korv::ConnectionEntry* e = app.registry.entry(id);
      return e != nullptr && e->site == site.id;
    });
    const bool known = std::any_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id == site.id; });
    if (used && !known) {
      sites.push_back(site);
      // Only an added site marks the project as edited; the connections themselves were saved by
      // their front ends.
      app.project.mark_edited();
    }
  }
  // The key is the site's id after "s:", so a connection in "plant" opens "s:plant". This covers
  // sites the project already had, too.
  for (const std::string& id : result.imported)
    if (const korv::ConnectionEntry* e = app.registry.entry(id)) app.expanded.insert("s:" + e->site);
  app.toast(connections_count_text("Imported", result.imported.size()), "Nothing is dialled: open one when you need it",
            std::string(kUpload.view()), result.problems.empty() ? korv::ToastKind::good : korv::ToastKind::warning);
  return result;
}

// The state is taken out of the App for the frame and put back at the end, so a return on the way
// closes the dialog and drops its plan and result with it.
void connections_transfer_dialog(App& app) {
  if (!app.transfer_dialog) return;
  TransferDialog state = std::move(*app.transfer_dialog);
  app.transfer_dialog.reset();
  const vantry::Palette pal = vantry::kit_theme();
  // Read once before drawing, so that the export, choose and import buttons agree within the
  // frame. While a file dialog is pending, none of the three can start anything.
  const bool pending = app.pending_dialog.has_value();
  // Clicks are only noted while drawing and acted on after kit_dialog returns: the import moves
  // the plan away, and the body and footer lambdas still read it.
  bool close_clicked = false, close_button = false, export_clicked = false, choose_clicked = false,
       import_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-transfer";
  settings.title = "Import and export connections";
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("arrow-left-right").view()), pal[vantry::Role::link]};
  settings.width = 640;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 10});
        vantry::kit_paragraph(
            "Moves connections of every protocol between machines as one JSON file, with every option of each. "
            "Passwords and key passphrases stay in this machine's keychain: an imported connection asks for its own.",
            vantry::proportional(12), pal[vantry::Role::text_muted]);
        vantry::kit_dialog_heading("Export");
        vantry::KitButton export_button;
        export_button.glyph = std::string(vantry::icon_glyph("download").view());
        export_button.label = "Export to file\xE2\x80\xA6";
        export_button.enabled = !pending;
        if (vantry::kit_button(export_button).clicked && !pending) export_clicked = true;
        if (state.exported) {
          ImGui::SameLine(0, 12);
          const std::size_t n = state.exported->exported;
          const std::string line = fmt::format("Exported {} connection{}.", n, plural(n));
          const vantry::Galley g = vantry::kit_layout_plain(line, vantry::proportional(12), pal[vantry::Role::success]);
          // The height is that of the last item, the export button, so the text can be centred
          // beside it. It has to be read before another item is submitted.
          const vantry::Response r = vantry::kit_allocate({g.size.x, ImGui::GetItemRectSize().y},
                                                          ImGui::GetID("##exported"), vantry::Sense::hover);
          vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.GetCenter().y - g.size.y / 2}, g);
          vantry::kit_hover_tooltip(r, state.exported->shown_path);
        }
        vantry::kit_dialog_heading("Import");
        vantry::kit_paragraph(
            "An Korvel, Mb Vantry or OPC Vantry export. Register maps and topic maps do not come along: copy them into "
            "the project's maps folder.",
            vantry::proportional(12), pal[vantry::Role::text_muted]);
        vantry::KitButton choose;
        choose.glyph = std::string(kUpload.view());
        choose.label = state.plan ? "Choose another file\xE2\x80\xA6" : "Choose file\xE2\x80\xA6";
        choose.enabled = !pending;
        if (vantry::kit_button(choose).clicked && !pending) choose_clicked = true;
        if (state.plan) {
          // Grows by 44 points a row on top of 40 and stops at 288: 3 rows give 172, 5 give 260,
          // and 6 would give 304 and are capped.
          const float rows_height = std::min(288.0f, 44.0f * static_cast<float>(state.plan->rows.size()) + 40.0f);
          if (vantry::kit_panel_frame_begin("##import-rows", {ImGui::GetContentRegionAvail().x, rows_height},
                                            pal[vantry::Role::separator])) {
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 4});
            import_select_all_row(*state.plan);
            import_list(*state.plan);
            ImGui::PopStyleVar();
          }
          vantry::kit_panel_frame_end();
        }
        if (state.result) {
          const ImportResult& r = *state.result;
          // The colour follows the problems, not the skipped count, so rows merely left unchosen
          // still show as a success.
          vantry::kit_paragraph(import_result_line(r), vantry::proportional(12),
                                pal[r.problems.empty() ? vantry::Role::success : vantry::Role::warning]);
          for (const auto& line : r.notes)
            vantry::kit_paragraph(line, vantry::proportional(11), pal[vantry::Role::text_faint]);
          for (const auto& line : r.problems)
            vantry::kit_paragraph(line, vantry::proportional(11), pal[vantry::Role::text_faint]);
        }
        if (state.error) vantry::kit_paragraph(*state.error, vantry::proportional(12), pal[vantry::Role::danger]);
        ImGui::PopStyleVar();
      },
      [&] {
        vantry::KitButton close;
        close.label = "Close";
        // With a plan on show the import button is the primary one, so Close steps back to the
        // quiet style.
        close.kind = state.plan ? vantry::ButtonKind::quiet : vantry::ButtonKind::secondary;
        if (vantry::kit_button(close).clicked) close_button = true;
        if (state.plan) {
          ImGui::SameLine();
          const std::size_t n = state.plan->selection.size();
          vantry::KitButton import;
          import.label = connections_count_text("Import", n);
          import.kind = vantry::ButtonKind::primary;
          import.enabled = n > 0 && !pending;
          if (vantry::kit_button(import).clicked && import.enabled) import_clicked = true;
        }
      });
  if (export_clicked) app.open_file_dialog(FileDialogKind::export_connections);
  if (choose_clicked) app.import_connections_request();
  // refuse_while_opening is tested last, so it is asked only on a real import click. When it
  // refuses, the plan and its selection stay for another try.
  if (import_clicked && state.plan && !app.refuse_while_opening()) {
    ImportPlan plan = std::move(*state.plan);
    // The plan is dropped once it is used, so the same one cannot be imported twice; the next
    // frame shows the result and no import button.
    state.plan.reset();
    state.result = import_chosen_connections(app, std::move(plan));
  }
  // Comes after the clicks are handled, so an import pressed in the frame that closes the dialog
  // is still carried out; only its result line is not shown.
  if (close_clicked || close_button || vantry::dialog_should_close(response)) return;
  // A file dialog's answer may have opened a state meanwhile; this one, drawn, goes on.
  app.transfer_dialog = std::move(state);
}

}  // namespace korvel
