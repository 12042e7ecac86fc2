// The connection form's rules that the sections draw.
#include "dialogs/new_conn/form_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using korv::text::trim_white_space;

// One message whose tag maps to the section is enough to mark its row.
bool section_has_error(const ConnectionDialogState& state, FormSection section) {
  return std::any_of(state.field_messages.begin(), state.field_messages.end(),
                     [&](const FieldMessage& m) { return section_of_tag(m.tag) == section; });
}

}  // namespace

// Builds the rows afresh from the form, so their number follows the transport: a serial form has
// four, a network form five because of the SSH tunnel. A section that was selected can therefore
// vanish, which section_list handles by going back to General.
std::vector<SectionRow> section_rows(const ConnectionDialogState& state) {
  const ConnectionForm& f = *state.form;
  std::vector<SectionRow> rows;
  auto add = [&](FormSection s, std::string label, std::string glyph, std::string summary) {
    rows.push_back(SectionRow{s, std::move(label), std::move(glyph), std::move(summary), section_has_error(state, s)});
  };
  add(FormSection::General, "General", MB_GLYPH("settings"), "");
  switch (f.transport) {
    case TransportKind::Rtu:
      add(FormSection::Transport, "Serial port", MB_GLYPH("usb"), fmt::format("{} {}", f.baud, f.line_preset));
      break;
    case TransportKind::Tcp:
    case TransportKind::RtuOverTcp:
      add(FormSection::Transport, "Network", MB_GLYPH("ethernet-port"), std::string(trim_white_space(f.port)));
      break;
    case TransportKind::Simulator: add(FormSection::Transport, "Endpoints", MB_GLYPH("flask-conical"), ""); break;
  }
  if (is_network(f.transport)) add(FormSection::Ssh, "SSH tunnel", MB_GLYPH("network"), f.ssh.use_ssh ? "on" : "off");
  // Read-only is tested first, so a connection that is both read-only and a live plant shows
  // "read-only".
  add(FormSection::Safety, "Safety", MB_GLYPH("shield"), f.read_only ? "read-only" : f.live_plant ? "live plant" : "standard");
  add(FormSection::Advanced, "Advanced", MB_GLYPH("sliders-horizontal"), "");
  return rows;
}

FormSection navigate_sections(const std::vector<SectionRow>& rows, FormSection current, NavKey key) {
  // Without this return the remainder by n below would divide by zero.
  if (rows.empty()) return current;
  // A current section that is not in the list counts as the first row, so Down then leads to the
  // second.
  std::size_t at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].section == current) at = i;
  const std::size_t n = rows.size();
  switch (key) {
    case NavKey::Down: at = (at + 1) % n; break;
    // n is added before the 1 is taken off because the index is unsigned. With five rows, Up from
    // row 0 gives (0 + 5 - 1) % 5 = 4, the last row.
    case NavKey::Up: at = (at + n - 1) % n; break;
    case NavKey::Home: at = 0; break;
    case NavKey::End: at = n - 1; break;
  }
  return rows[at].section;
}

std::string dialog_title(const ConnectionForm& form) {
  // Takes the name from the saved profile and not from the Name field, so the title holds still
  // while the user types.
  return form.edited ? "Edit " + form.edited->name : std::string("New connection");
}

void change_transport(ConnectionDialogState& state, TransportKind kind) {
  ConnectionForm& f = *state.form;
  state.test = TestIdle{};
  state.field_messages.clear();
  // The test result and the messages are already gone here, even when the kind stays the same. A
  // request for a simulator ends here too and leaves the transport as it was.
  if (kind == f.transport || kind == TransportKind::Simulator) return;
  // By kind: serial RTU, Modbus TCP, RTU over TCP.
  const auto k = static_cast<std::size_t>(kind);
  // These tables are indexed by the enumerator's number, so the three kinds must keep the values
  // 0, 1 and 2 in this order. A further kind needs an entry in each table or its own return above,
  // or the index runs past the end.
  static constexpr std::uint32_t timeouts[] = {300, 1000, 500};
  static constexpr const char* units[] = {"10", "1", "1"};
  static constexpr const char* ports[] = {"", "502", "4001"};
  // A value equal to any kind's default counts as untouched, even if the user chose it. From RTU
  // over TCP to Modbus TCP, 500 becomes 1000, while 750 stays.
  if (f.timeout_ms == 300 || f.timeout_ms == 500 || f.timeout_ms == 1000) f.timeout_ms = timeouts[k];
  // The unit field describes the first device of a new connection; a saved one already has its
  // devices, so its field is left alone.
  if (!f.edited) {
    const auto unit = trim_white_space(f.unit);
    if (unit == "10" || unit == "1") f.unit = units[k];
  }
  const auto port = trim_white_space(f.port);
  // An empty port also takes the new default; going back to serial RTU empties a port that still
  // holds 502 or 4001.
  if (port.empty() || port == "502" || port == "4001") f.port = ports[k];
  f.transport = kind;
}

// Units 3 and 7 give "2 units on this connection: `3, 7`."; a profile without devices gives "0
// units" and `none`.
std::string devices_summary_text(const engine::ConnectionProfile& profile) {
  std::string list;
  for (const auto& d : profile.devices) {
    if (!list.empty()) list += ", ";
    list += std::to_string(d.unit);
  }
  if (list.empty()) list = "none";
  const std::size_t n = profile.devices.size();
  return fmt::format("{} {} on this connection: `{}`. Add or remove them in the {} tab.", n, n == 1 ? "unit" : "units", list,
                     profile.transport.kind == engine::TransportProfile::Kind::Tcp ? "Devices" : "Bus");
}

// The returned views point at string literals, so they stay valid for the whole run. Serial RTU
// and the simulator share the last set.
FirstDeviceTexts first_device_texts(TransportKind transport) {
  if (transport == TransportKind::Tcp) {
    return {"Unit ID", "Default unit ID", "1\u2013247, or 255",
            "Goes in the MBAP header. A device on its own IP usually ignores it (1 or 255 are common); a gateway routes "
            "by it to the serial device with that address."};
  }
  if (transport == TransportKind::RtuOverTcp) {
    return {"Unit ID", "Default unit ID", "1\u2013247, or 255",
            "Unit IDs are real RS-485 addresses behind the converter: 1\u2013247. Test connection opens the socket; the "
            "engine probes this unit once connected."};
  }
  return {"First device", "Unit ID", "1\u2013247", "Leave it empty to add devices later or find them with Scan."};
}

std::vector<std::string> site_choices(const std::vector<korv::Site>& sites, const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& s : sites) out.push_back(s.name);
  std::vector<std::string> others;
  for (const auto& v : values) {
    if (v.empty()) continue;
    // Saved connections may hold a project site's id. Its name is already in the list, so the id
    // is left out and just values that match no site remain.
    if (std::any_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id == v; })) continue;
    others.push_back(v);
  }
  if (others.size() >= 2) {
    std::sort(others.begin(), others.end());
    // unique removes only neighbouring repeats, which is why the sort comes first.
    others.erase(std::unique(others.begin(), others.end()), others.end());
  }
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

std::vector<Choice> timeout_choices(TransportKind transport, std::uint32_t current) {
  std::vector<std::uint32_t> values = transport == TransportKind::Rtu ? std::vector<std::uint32_t>{100, 200, 300, 500, 1000, 2000}
                                                     : std::vector<std::uint32_t>{200, 300, 500, 1000, 2000, 5000};
  // A saved timeout outside the usual steps gets its own entry, or the field would have no label
  // for it. 750 is sorted in between 500 and 1000.
  if (std::find(values.begin(), values.end(), current) == values.end()) {
    values.push_back(current);
    std::sort(values.begin(), values.end());
  }
  std::vector<Choice> out;
  for (auto v : values) out.push_back({fmt::format("{} ms", v), v});
  return out;
}

std::vector<Choice> interval_choices(std::uint32_t current) {
  std::vector<Choice> out = {{"500 ms", 500}, {"1 s", 1000}, {"2 s", 2000}, {"5 s", 5000}, {"10 s", 10000}};
  // An unusual interval is also offered, but at the end of the list and in milliseconds: 1500
  // appears as "1500 ms" after "10 s".
  if (std::none_of(out.begin(), out.end(), [&](const Choice& c) { return c.value == current; }))
    out.push_back({fmt::format("{} ms", current), current});
  return out;
}

std::vector<Choice> notation_choices() { return {{"Protocol (0-based)", 0}, {"1-based", 1}, {"4xxxx", 2}}; }

std::vector<Choice> retry_choices() { return {{"None", 0}, {"1", 1}, {"2", 2}, {"3", 3}}; }

std::string choice_label(const std::vector<Choice>& choices, std::uint32_t value, std::string fallback) {
  for (const auto& c : choices)
    if (c.value == value) return c.label;
  return fallback;
}

void drop_messages(ConnectionDialogState& state, FieldTag tag) {
  std::erase_if(state.field_messages, [&](const FieldMessage& m) { return m.tag == tag; });
}

// The pointer leads into state.field_messages, so it must not be kept across drop_messages or any
// other change of that list.
const std::string* message_of(const ConnectionDialogState& state, FieldTag tag) {
  for (const auto& m : state.field_messages)
    if (m.tag == tag) return &m.message;
  return nullptr;
}

}  // namespace mb::ui

namespace mb::ui {
namespace {

// Whole milliseconds are shown without decimals, others rounded to two: 5000 gives "5 ms", 1750
// gives "1.75 ms" and 1234 gives "1.23 ms".
std::string fixed_label(std::uint32_t us) {
  if (us % 1000 == 0) return fmt::format("{} ms", us / 1000);
  return fmt::format("{:.2f} ms", us / 1000.0);
}

}  // namespace

// The auto entry comes first with `fixed` false and a delay of 0; the other entries carry the
// delay they set. Its label depends on the baud rate, so the list must be built again after the
// rate changes.
std::vector<InterFrameChoice> inter_frame_choices(const ConnectionForm& f) {
  std::vector<InterFrameChoice> out;
  if (f.baud > t35_fixed_above_baud) {
    out.push_back({"t3.5 (auto: 1.75 ms, fixed above 19200)", false, 0});
  } else {
    out.push_back({fmt::format("t3.5 (auto: {:.1f} ms at {} {}, 1.75 ms above 19200)", t35_us(f.baud) / 1000.0, f.baud,
                               f.line_preset),
                   false, 0});
  }
  for (std::uint32_t us : {5000u, 10000u, 20000u}) out.push_back({fixed_label(us), true, us});
  // The form's own value is added just when a delay is given. A given delay of 0 counts as well
  // and appears as "0 ms".
  if (f.inter_frame_given && f.inter_frame_us != 5000 && f.inter_frame_us != 10000 && f.inter_frame_us != 20000)
    out.push_back({fixed_label(f.inter_frame_us), true, f.inter_frame_us});
  return out;
}

std::string inter_frame_label(const ConnectionForm& f) {
  // The auto entry matches by the flag alone, whatever number is left in inter_frame_us; a fixed
  // entry must match the number too. As inter_frame_choices adds an unusual fixed value, each form
  // finds its entry.
  for (const auto& c : inter_frame_choices(f))
    if (c.fixed == (f.inter_frame_given != 0) && (!c.fixed || c.us == f.inter_frame_us)) return c.label;
  return {};
}

std::string framing_caption(std::string_view framing) {
  if (framing == "8N1") return "8 data bits, no parity, 1 stop bit";
  if (framing == "8O1") return "8 data bits, odd parity, 1 stop bit";
  if (framing == "8N2") return "8 data bits, no parity, 2 stop bits";
  // Reached by 8E1 and by any text not listed above, in line with line_preset_of, which also falls
  // back to 8E1.
  return "8 data bits, even parity, 1 stop bit (Modbus default)";
}

}  // namespace mb::ui
