// Watch-list and CSV export actions: the items CSV text and its save dialog, and the watch-list
// loads.
#include "actions/handlers/watch_csv.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "actions/handlers/handlers.hpp"
#include "korv/text/slug.hpp"
#include "model/flows.hpp"
#include "actions/node_texts.hpp"
#include "korv/overloaded.hpp"
#include "watch/watch_save.hpp"
#include "korv/text/csv.hpp"
#include "model/texts.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"
#include "opc/codec/value_text.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_forms.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Milliseconds from 1601-01-01 to 1970-01-01 UTC: an OPC UA DateTime counts from the first, the
// model's times from the second, and csv_time_cell adds the difference.
constexpr std::int64_t unix_epoch_ms_since_1601 = 11'644'473'600'000;

// Quotes a cell only when it holds a comma, a quote or a line break, any of which would otherwise
// split the field or the line: `12.5` goes out unchanged, `Pump, north` is quoted.
void append_cell(std::string& out, std::string_view cell) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += cell;
  } else {
    korv::text::append_csv_quoted(out, cell);
  }
}

// The notation is followed only as far as the row allows: an item without a browse path, or a
// connection without a namespace array, falls through to the index form at the end.
std::string node_cell(const LiveConnection& row, const SubscriptionRow& item, NodeNotation notation) {
  if (notation == NodeNotation::BrowsePath && !item.browse_path.empty()) return browse_path_text(item.browse_path);
  // The portable form as the grid shows it: namespace 0 keeps its index form.
  if (notation == NodeNotation::NamespaceUri && row.namespaces)
    return node_id_notation_text(item.node, NodeNotation::NamespaceUri, *row.namespaces);
  return node_id_text(item.node);
}

// The text is built before the dialog opens, so the file holds the values of the moment the action
// ran, however long the user takes to choose a name. The job and its PreparedExport belong
// together: an action that comes while a dialog is pending is dropped, or it would replace the
// text that dialog is to save.
void export_items_csv(ActionContext& ctx, const action::ExportItemsCsv& a) {
  if (ctx.flows.items_dialog.pending()) return;
  const LiveConnection* row = model_row(ctx, a.connection);
  const SubscriptionModel* sub = model_subscription(row, a.subscription);
  if (sub == nullptr) return;
  ItemsCsv csv = items_csv_text(*row, *sub, a.handles, ctx.views.notation);
  korv::FileDialog dialog;
  dialog.title = "Export CSV";
  dialog.save = true;
  dialog.default_name = items_csv_file_name(sub->name);
  dialog.filter_name = "CSV";
  dialog.extensions = {"csv"};
  ctx.flows.items_dialog = korv::FileDialogJob::start(ctx.flows.dialogs, std::move(dialog), ctx.hooks.repaint_notifier());
  ctx.flows.items_export = PreparedExport{std::move(csv.text), csv.rows};
}

// The subscription's watch list from the engine's record, or why it cannot be saved.
std::expected<WatchList, std::string> watch_list_to_save(ActionContext& ctx, const action::SaveAsWatchList& a) {
  // Three records of one subscription are joined here: the model's rows give the display names,
  // the session's entry gives the name, and the engine's record is what the list is made of. Each
  // lookup that fails returns its own sentence, which save_as_watch_list shows as the notice's
  // text.
  const SubscriptionModel* shown = model_subscription(model_row(ctx, a.connection), a.subscription);
  if (shown == nullptr) return std::unexpected("That subscription is gone.");
  if (!ctx.live) return std::unexpected("The fixture has no live subscriptions to save.");
  if (ctx.engine == nullptr) return std::unexpected("the engine is not running");
  LiveSession* entry = live_entry(ctx, a.connection);
  if (entry == nullptr) return std::unexpected(fmt::format("no server {}", a.connection));
  auto held = std::find_if(entry->subscriptions.begin(), entry->subscriptions.end(),
                           [&](const LiveSessionSubscription& s) { return s.sub.value == a.subscription; });
  if (held == entry->subscriptions.end())
    return std::unexpected(fmt::format("no subscription {} on {}", a.subscription, a.connection));
  WatchSaveSource source;
  source.name = held->name;
  for (const SubscriptionRow& row : shown->rows) source.display_names.emplace(row.node, row.display_name);
  auto made = ctx.flows.watch_settings.find({a.connection, a.subscription});
  // Points into the flows' map instead of copying; `source` does not outlive this call, and
  // nothing here changes the map meanwhile.
  if (made != ctx.flows.watch_settings.end()) source.settings = &made->second;
  // Starts as the failure for a missing connection record, so the callback can simply return in
  // that case and the other outcomes overwrite it.
  std::expected<WatchList, std::string> list = std::unexpected(std::string("the connection is gone"));
  // The record pointers are used only inside the callback; the list is what leaves it.
  ctx.engine->read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(entry->conn);
    if (record == nullptr) return;
    const SubscriptionRecord* sub = record->find_subscription(SubId{a.subscription});
    if (sub == nullptr) {
      list = std::unexpected(std::string("the subscription is gone"));
      return;
    }
    list = watch_list_of_record(*sub, record->namespaces, source);
  });
  if (!list) return list;
  // The writer's checks: what it refuses never reaches the dialog.
  if (auto text = write_watch_list(*list); !text) return std::unexpected(text.error().text());
  return list;
}

// While a watch dialog is pending the action is dropped without a notice. The list is made and
// checked first, so a failure becomes a warning and no dialog opens for something that cannot be
// written.
void save_as_watch_list(ActionContext& ctx, const action::SaveAsWatchList& a) {
  if (ctx.flows.watch_dialog.pending()) return;
  auto list = watch_list_to_save(ctx, a);
  if (!list) {
    queue_notice(ctx, "Cannot save the watch list", list.error(),
                 std::string(vantry::icon_glyph("alert-triangle").view()), korv::ToastKind::warning);
    return;
  }
  open_watch_dialog(ctx.flows, WatchSavePurpose{std::move(*list), a.connection, a.subscription},
                    ctx.hooks.repaint_notifier());
}

}  // namespace

// A value that is present but null gives the same empty cell as no value at all.
std::string csv_value_cell(const SubscriptionRow& item) {
  if (!item.value || item.value->is_null()) return {};
  // The value itself, as every OPC UA export writes it: integers of 64 bits keep every digit, a
  // Float its own, a DateTime its time and a LocalizedText its text, where a cell's display text
  // would cut or round them.
  return export_value_text(*item.value);
}

std::string csv_time_cell(std::int64_t unix_ms) {
  if (unix_ms == 0) return {};
  // Must come before the cast below: an earlier time would leave a negative sum, which turns into
  // a huge tick count as an unsigned number. Exactly 1601-01-01 passes and gives tick 0.
  if (unix_ms < -unix_epoch_ms_since_1601) return {};
  // A tick is 100 ns, so a millisecond has 10,000. 1,700,000,000,123 becomes 13,344,473,600,123 ms
  // since 1601, then 133,444,736,001,230,000 ticks, written as 2023-11-14T22:13:20.123Z.
  const std::uint64_t ticks = static_cast<std::uint64_t>(unix_ms + unix_epoch_ms_since_1601) * 10'000u;
  auto fields = datetime_fields(ticks);
  if (!fields) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", fields->year, fields->month, fields->day,
                     fields->hour, fields->minute, fields->second, fields->millisecond);
}

ItemsCsv items_csv_text(const LiveConnection& row, const SubscriptionModel& subscription,
                        const std::vector<std::uint32_t>& handles, NodeNotation notation) {
  ItemsCsv out;
  out.text = std::string(items_csv_header) + "\n";
  for (const SubscriptionRow& item : subscription.rows) {
    // Lines follow the subscription's row order, not the order of `handles`; a handle repeated
    // there adds no second line, and one that matches no row is ignored. The search is linear, so
    // the cost is rows times handles.
    if (!handles.empty() && std::find(handles.begin(), handles.end(), item.handle) == handles.end()) continue;
    // The order must match the columns of items_csv_header; a new column needs a change in both
    // places.
    const std::string cells[] = {item.display_name,
                                 node_cell(row, item, notation),
                                 csv_value_cell(item),
                                 item.unit,
                                 status_code_text(item.status),
                                 csv_time_cell(item.source_ms),
                                 csv_time_cell(item.server_ms)};
    bool first = true;
    for (const std::string& cell : cells) {
      // The comma goes before each cell but the first, so seven cells get six commas and none
      // trails.
      if (!first) out.text.push_back(',');
      first = false;
      append_cell(out.text, cell);
    }
    out.text.push_back('\n');
    // Counts item lines only; the header is not included.
    ++out.rows;
  }
  return out;
}

std::string items_csv_file_name(std::string_view subscription_name) {
  const std::string slug = korv::file_name_slug(subscription_name);
  return (slug.empty() ? std::string("items") : slug) + ".csv";
}

void handle_watch_csv_action(ActionContext& ctx, const WatchCsvAction& family) {
  // There is no catch-all lambda, so an action type added to the family has to get its own branch
  // here before this compiles.
  std::visit(korv::overloaded{
                 [&](const action::ExportItemsCsv& a) { export_items_csv(ctx, a); },
                 [&](const action::LoadWatchList& a) {
                   if (!a.path.empty()) start_watch_open_job(ctx.flows, a.path, ctx.hooks.repaint_notifier());
                 },
                 [&](const action::SaveAsWatchList& a) { save_as_watch_list(ctx, a); },
             },
             family);
}

}  // namespace opc::ui
