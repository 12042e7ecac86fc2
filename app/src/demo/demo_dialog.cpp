// The demo's connection dialog: adds a sample-like connection or renames one, in memory.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "demo/demo_front_end.hpp"
#include "korv/protocol_name.hpp"
#include "korv/text/unicode.hpp"
#include "protocol_kinds.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

// finish_dialog picks from this list with n % 6, so its length and that divisor must change
// together. The first added connection has n = 1 and gets the second colour, and the sixth gets
// the first.
constexpr const char* added_colours[] = {"#4FA25A", "#3574F0", "#C9912C", "#B4448F", "#1E9AA6", "#7B61D1"};

// Strips blanks from both ends, and a text of blanks alone becomes empty. The submit button and
// finish_dialog both test the name through it, so they agree on what counts as blank.
std::string trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Compares hex colours without regard to the case of ASCII letters. The sizes are compared first
// because std::equal gets no end for b.
bool same_colour(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// A new connection's id begins with the protocol's short name in lower case: "mb-new1".
std::string prefix(korv::ProtocolKind kind) { return korv::text::ascii_lower(korv::protocol_short_name(kind)); }

// A row's label cell, 84 x 20 points, with the control right of it. The label is painted once the
// control is laid out, centred on the control's row as in its 20-point box.
struct LabelCell {
  // The screen position is taken before the cell is laid out. The text is not copied, so it must
  // live until label_cell_paint has run, as a literal does.
  ImVec2 at;
  const char* text;
};

// Reserves the cell and leaves the cursor right after it. The next widget drawn must be the
// control that belongs to the label.
LabelCell label_cell(const char* text) {
  const LabelCell cell{ImGui::GetCursorScreenPos(), text};
  ImGui::Dummy({84, 20});
  ImGui::SameLine(0, 0);
  return cell;
}

// Reads the rectangle of the last ImGui item, so it has to be called directly after the control.
// Another item drawn in between would move the label to that item's row.
void label_cell_paint(const LabelCell& cell) {
  const vantry::Palette pal = vantry::kit_theme();
  const float cy = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2;
  vantry::Galley g = vantry::kit_layout_plain(cell.text, vantry::proportional(12), pal[vantry::Role::text_muted]);
  vantry::paint_galley(vantry::Painter::window(), {cell.at.x, std::round(cy - g.size.y / 2)}, g);
}

}  // namespace

// Settles one frame of the dialog. A changed protocol comes first, then saving, then dismissal. In
// the remaining case the state goes back into dialog_, which keeps the dialog open.
void DemoFrontEnd::finish_dialog(DemoDialogState state, korv::ProtocolKind picked, bool save, bool dismissed) {
  // The other protocol has its own front end, so the change is passed on as a request. This
  // dialog's state is dropped, along with what was typed.
  if (picked != kind_) {
    pending_.push_back(korv::request::NewConnectionOf{picked});
    return;
  }
  if (save) {
    const std::string name = trimmed(state.name);
    if (name.empty()) return;
    if (!state.editing) {
      // The counter only goes up here, so the ids run mb-new1, mb-new2 and so on without repeating
      // while this front end lives.
      ++created_count_;
      const std::uint64_t n = created_count_;
      // Starts from a copy of the first sample session, which gives the new one its child rows,
      // crumbs and default view. demo_sessions must therefore return at least one session for the
      // kind.
      DemoSession s = demo_sessions(kind_).front();
      s.id = fmt::format("{}-new{}", prefix(kind_), n);
      s.name = name;
      s.color = added_colours[n % 6];
      const std::vector<std::string> candidates = korv::initials_candidates(name);
      // The first candidate is the fallback. The loop below replaces it with the first one that no
      // session of the same colour uses, and if all are taken the fallback stays.
      s.initials = candidates.empty() ? std::string("?") : candidates.front();
      for (const auto& c : candidates) {
        const bool taken = std::any_of(sessions_.begin(), sessions_.end(), [&](const DemoSession& o) {
          return same_colour(o.color, s.color) && o.initials == c;
        });
        if (!taken) {
          s.initials = c;
          break;
        }
      }
      s.site = "bench";
      s.summary = trimmed(state.address);
      s.endpoint_cells.clear();
      s.live_plant = false;
      s.read_only = false;
      s.status = korv::ConnStatus::offline;
      // The id is copied into the request before the session is moved into the list.
      pending_.push_back(korv::request::RevealConnection{s.id});
      sessions_.push_back(std::move(s));
    } else if (DemoSession* s = session_mut(*state.editing)) {
      // The id stays the same, so tabs and tags that refer to the connection still find it.
      s->name = name;
      pending_.push_back(korv::request::RevealConnection{s->id});
    }
    return;
  }
  // Without this the dialog would close after one frame, because connection_dialog has emptied
  // dialog_.
  if (!dismissed) dialog_ = std::move(state);
}

void DemoFrontEnd::connection_dialog(korv::DrawArea area, korv::Gui&) {
  if (!dialog_) return;
  // The state is taken out for the frame. A moved-from optional still counts as filled, so the
  // reset is needed to make it empty, and finish_dialog then decides whether it is put back.
  DemoDialogState state = std::move(*dialog_);
  dialog_.reset();
  const vantry::Palette pal = vantry::kit_theme();
  const bool adding = !state.editing;
  korv::ProtocolKind picked = kind_;
  bool save = false, cancel = false, close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = fmt::format("demo-dialog-{}", static_cast<int>(kind_));
  settings.title = fmt::format("{} {} connection", adding ? "New" : "Edit", protocol_name());
  settings.glyph = vantry::DialogGlyph{adding ? std::string(vantry::icon_glyph("plus").view())
                                              : std::string(vantry::icon_glyph("pencil").view()),
                                       pal[vantry::Role::link]};
  const float usable = area.width > 0 ? area.width : ImGui::GetIO().DisplaySize.x;
  // Leaves 32 points of the window free on narrow screens: 400 usable points give a dialog of 368.
  settings.width = std::min(560.0f, usable - 32);
  // Evaluated before the name field is drawn, so the button follows an edit one frame later.
  // finish_dialog tests the name again.
  const bool can_save = !trimmed(state.name).empty();
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
        const LabelCell protocol = label_cell("Protocol");
        std::vector<vantry::SegItem<korv::ProtocolKind>> segs;
        for (korv::ProtocolKind k : protocol_kinds) {
          vantry::SegItem<korv::ProtocolKind> it;
          it.label = korv::protocol_name(k);
          it.value = k;
          // The protocol of an existing connection cannot change, so the choice is locked while
          // editing.
          it.enabled = adding;
          segs.push_back(std::move(it));
        }
        vantry::SegControl<korv::ProtocolKind>::show(picked, segs);
        label_cell_paint(protocol);
        if (!adding) {
          ImGui::SameLine();
          vantry::kit_paragraph("fixed once saved", vantry::proportional(11), pal[vantry::Role::text_faint]);
        }
        const LabelCell name_cell = label_cell("Name");
        vantry::kit_text_field(state.name, "Cold rooms, line B", false, ImGui::GetContentRegionAvail().x);
        label_cell_paint(name_cell);
        const LabelCell address = label_cell("Address");
        const char* hint = kind_ == korv::kind_modbus  ? "/dev/ttyUSB1 or plc.example.com:502"
                           : kind_ == korv::kind_opcua ? "opc.tcp://server.example.com:4840"
                                                       : "mqtts://broker.example.com:8883";
        vantry::kit_text_field(state.address, hint, true, ImGui::GetContentRegionAvail().x);
        label_cell_paint(address);
        vantry::kit_paragraph(
            fmt::format("Demo protocol: the full dialog (transport, security, guard) comes with {}.", folder()),
            vantry::proportional(12), pal[vantry::Role::text_muted]);
        ImGui::PopStyleVar();
      },
      [&] {
        // The presses are stored in outer variables and acted on after the dialog has been drawn,
        // so its body never works on state that was moved away.
        const vantry::CancelSubmitPress b = vantry::kit_cancel_submit({adding ? "Add connection" : "Save", vantry::ButtonKind::primary, can_save});
        cancel = b.cancel;
        save = b.submit;
      });
  const bool dismissed = cancel || close_clicked || vantry::dialog_should_close(response);
  finish_dialog(std::move(state), picked, save, dismissed);
}

}  // namespace korvel
