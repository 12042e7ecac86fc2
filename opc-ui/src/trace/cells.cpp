/*
 * Supplies the trace grid with its rows and cells and draws two small captions. visible_trace_seqs
 * picks record numbers, and trace_cell_text later turns a row index into a number, the number into
 * a record and the record into its digest. Since the list holds numbers and not pointers, it can
 * outlive records that leave the store; their cells then come out empty. Digests are cached in the
 * store, which is why functions that need them take it as non-const.
 */
#include "trace/cells.hpp"

#include <imgui.h>
#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "model/text/value_text.hpp"
#include "model/text/service_class.hpp"
#include "model/texts.hpp"
#include "views/common/detail_rows.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

const TraceRecord* find_trace_record(const TraceStore& store, std::uint64_t number) {
  // Relies on the stored records being numbered without gaps up to next_number - 1. With
  // next_number 120 and 20 records the first is 100, so number 105 is at index 5. An empty store
  // gives first == next_number, and every number is refused.
  const std::uint64_t first = store.next_number - store.records.size();
  if (number < first || number >= store.next_number) return nullptr;
  return &store.records[static_cast<std::size_t>(number - first)];
}

const MessageDigest* digest_for_seq(TraceStore& store, std::uint64_t number) {
  // The cache is asked first, so a message is decoded once however many cells of its row are
  // drawn.
  if (auto it = store.digests.find(number); it != store.digests.end()) return &it->second;
  const TraceRecord* record = find_trace_record(store, number);
  if (record == nullptr) return nullptr;
  // message_digest is told whether the message was sent, the opposite of the record's received
  // flag.
  return &store.digests.emplace(number, message_digest(record->message, !record->received)).first->second;
}

std::vector<std::uint64_t> visible_trace_seqs(const TraceStore& store, std::optional<std::uint64_t> cut_off,
                                              std::uint8_t service_class_byte) {
  std::vector<std::uint64_t> out;
  for (auto it = store.records.rbegin(); it != store.records.rend(); ++it) {
    // The cut-off is exclusive: with 50, the newest number listed is 49.
    if (cut_off && it->number >= *cut_off) continue;
    if (service_class_byte != trace_class_all &&
        static_cast<std::uint8_t>(service_class(it->service)) != service_class_byte) {
      continue;
    }
    out.push_back(it->number);
  }
  return out;
}

const TraceRecord* last_data_publish_response(TraceStore& store) {
  for (auto it = store.records.rbegin(); it != store.records.rend(); ++it) {
    // The cheap name test comes first, so that only PublishResponses are decoded on the way back
    // through the trace.
    if (!it->service || *it->service != "PublishResponse") continue;
    const MessageDigest* d = digest_for_seq(store, it->number);
    // Keep-alives carry no notifications, and a digest with a problem was not fully understood, so
    // the search goes on to older records.
    if (d != nullptr && !d->keep_alive && !d->problem) return &*it;
  }
  return nullptr;
}

std::string latency_text(double ms) { return latency_cell_text(ms) + " ms"; }

std::string latency_cell_text(double ms) {
  // 3.42 gives "3.4" and 12.7 gives "13".
  if (ms < 10) return fmt::format("{:.1f}", ms);
  return fmt::format("{:.0f}", ms);
}

std::string service_short_name(const std::optional<std::string>& service) {
  if (!service) return "Unknown";
  const std::string& name = *service;
  // "Request" has 7 characters, so a shorter name cannot end in either suffix. ends_with makes
  // both subtractions below stay at zero or above.
  if (name.size() < 7) return name;
  if (name.ends_with("Request")) return name.substr(0, name.size() - 7);
  if (name.ends_with("Response")) return name.substr(0, name.size() - 8);
  return name;
}

std::string trace_time_text(std::int64_t ticks) {
  return views::utc_clock_ms_text(std::max<std::int64_t>(0, ticks_to_unix_ms(ticks)));
}

TraceCell trace_cell_text(TraceStore& store, const std::vector<std::uint64_t>& visible, std::size_t row,
                          TraceColumn column) {
  using vantry::Role;
  TraceCell cell;
  // The visible list may be shorter than the grid expects, and a listed record may have left the
  // store. Both cases give the default cell.
  if (row >= visible.size()) return cell;
  const TraceRecord* record = find_trace_record(store, visible[row]);
  if (record == nullptr) return cell;
  const MessageDigest* digest = digest_for_seq(store, record->number);
  if (digest == nullptr) return cell;
  switch (column) {
    case TraceColumn::time:
      cell.text = trace_time_text(record->time);
      cell.colour = Role::text_faint;
      break;
    case TraceColumn::direction:
      cell.text = record->received ? "\u2190" : "\u2192";
      cell.colour = record->received ? Role::success : Role::link;
      break;
    case TraceColumn::service:
      cell.text = service_short_name(record->service);
      // The suffix that service_short_name removed comes back as secondary text, chosen by
      // direction and not by the name. A service without a name therefore still shows which way it
      // went.
      cell.secondary = record->received ? " Response" : " Request";
      cell.colour = digest->keep_alive ? Role::text_muted : Role::text;
      break;
    case TraceColumn::handle:
      if (digest->request_handle) cell.text = fmt::format("{}", *digest->request_handle);
      cell.colour = Role::text_faint;
      break;
    case TraceColumn::summary:
      cell.text = digest->summary;
      cell.colour = digest->keep_alive ? Role::text_faint : Role::text_muted;
      break;
    case TraceColumn::size:
      // The size on the wire is preferred; without one, the length of the stored message is shown.
      cell.text = number_text(static_cast<double>(record->wire_size.value_or(record->message.size())), 0);
      cell.colour = Role::text_muted;
      break;
    case TraceColumn::latency:
      // A record without an answer time leaves the cell blank instead of showing zero.
      if (record->answered_in_ms) cell.text = latency_cell_text(*record->answered_in_ms);
      cell.colour = Role::text_muted;
      break;
    case TraceColumn::status:
      if (!digest->status) break;
      // Below 0x40000000 the two severity bits are zero, which means good. All such codes share
      // the word "Good", while others are written out by status_code_text.
      if (*digest->status < 0x40000000u) {
        cell.text = "Good";
        cell.colour = Role::text_faint;
        cell.icon = std::string(vantry::icon_glyph("check-circle-2").view());
        cell.icon_colour = Role::success;
      } else {
        // Severity 1 is uncertain; 2 and 3 both take the danger colour and icon.
        const bool uncertain = (*digest->status >> 30) == 1;
        cell.text = status_code_text(*digest->status);
        cell.colour = cell.icon_colour = uncertain ? Role::warning : Role::danger;
        cell.icon = uncertain ? std::string(vantry::icon_glyph("alert-triangle").view())
                              : std::string(vantry::icon_glyph("circle-x").view());
      }
      break;
  }
  return cell;
}

void paused_badge(vantry::Palette theme) {
  const vantry::Color tone = theme[vantry::Role::warning];
  const vantry::Galley word = vantry::kit_layout_plain("paused", vantry::proportional(12), tone);
  const float height = std::max(12.0f, word.size.y);
  // The width is a 12 pixel glyph, a gap of 4 and the word. The offsets below follow from it: the
  // glyph's centre is at 6 and the word starts at 16, so the numbers must change together.
  const vantry::Response area =
      vantry::kit_allocate({12 + 4 + word.size.x, height}, ImGui::GetID("paused-badge"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  const ImVec2 centre{area.rect.Min.x + 6, area.rect.Min.y + height / 2};
  // The space is already allocated, so skipping a glyph that is out of view does not move the
  // layout.
  if (ImGui::IsRectVisible({centre.x - 6, centre.y - 6}, {centre.x + 6, centre.y + 6})) {
    vantry::kit_paint_glyph(painter, centre, vantry::icon_glyph("pause").view(), 12, tone);
  }
  // Centres the word when the 12 pixel minimum makes the badge taller than the text.
  vantry::paint_galley(painter, {area.rect.Min.x + 16, area.rect.Min.y + (height - word.size.y) / 2}, word);
}

void trace_count_caption(std::uint64_t count, std::optional<std::uint32_t> subscription, vantry::Palette theme) {
  const std::string word =
      subscription ? fmt::format("messages for subscription {}", *subscription) : std::string("messages");
  views::count_line(count, word, theme);
}

}  // namespace opc::ui
