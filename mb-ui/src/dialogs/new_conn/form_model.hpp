#pragma once
// The connection form's rules apart from drawing: the section list, the transport switch and
// its defaults, the site list, and the choices of the timeout, interval, notation and retry
// fields.
#include <cstdint>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "mb/line_timing.hpp"
#include "dialogs/new_conn/connection_form.hpp"

namespace mb::ui {

// One row of the section list.
struct SectionRow {
  FormSection section = FormSection::General;
  std::string label;
  std::string glyph;  // the icon's text
  std::string summary;
  bool has_error = false;
  bool operator==(const SectionRow&) const = default;
};
std::vector<SectionRow> section_rows(const ConnectionDialogState& state);

// The section a navigation key selects from `current`: Down and Up wrap, Home and End go to
// the ends. Keys other than those four leave it.
enum class NavKey : std::uint8_t { Up, Down, Home, End };
FormSection navigate_sections(const std::vector<SectionRow>& rows, FormSection current, NavKey key);

// The title of the dialog: "New connection", or "Edit " and the saved name.
std::string dialog_title(const ConnectionForm& form);

// A transport switch from the General section: the timeout, unit and port follow the new
// kind's defaults where they still hold an old default; the test and all messages go.
void change_transport(ConnectionDialogState& state, TransportKind kind);

// A saved connection's devices in one line: "{n} unit(s) on this connection: `{list}`. Add or
// remove them in the Devices tab." (the Bus tab unless it is Modbus TCP).
std::string devices_summary_text(const engine::ConnectionProfile& profile);
// The new-connection devices block's texts by transport: network kinds (Modbus TCP, RTU over
// TCP) ask for a default unit ID that may be 255.
struct FirstDeviceTexts {
  std::string_view heading, unit_label, unit_hint, note;
};
FirstDeviceTexts first_device_texts(TransportKind transport);

// The sites offered under the Site field: the project's names in order, then the other site
// values of the saved connections, sorted and without repeats.
std::vector<std::string> site_choices(const std::vector<korv::Site>& sites, const std::vector<std::string>& values);

// A labelled value of a choice field.
struct Choice {
  std::string label;
  std::uint32_t value = 0;
  bool operator==(const Choice&) const = default;
};
std::vector<Choice> timeout_choices(TransportKind transport, std::uint32_t current);
std::vector<Choice> interval_choices(std::uint32_t current);
std::vector<Choice> notation_choices();
std::vector<Choice> retry_choices();
// The label a choice field shows for the value: its choice's label, else the fallback.
std::string choice_label(const std::vector<Choice>& choices, std::uint32_t value, std::string fallback);

// Removes every message of the tag.
void drop_messages(ConnectionDialogState& state, FieldTag tag);
// The first message of the tag, or null.
const std::string* message_of(const ConnectionDialogState& state, FieldTag tag);

// The colour swatches of the General section, RGBA.
inline constexpr std::uint32_t colour_swatches[] = {0x4FA25AFF, 0x3574F0FF, 0xC9912CFF, 0xD6453DFF,
                                                   0xB4448FFF, 0x1E9AA6FF, 0x7B61D1FF, 0x6E7380FF};

}  // namespace mb::ui

namespace mb::ui {

// The inter-frame delay's entries: auto first, then 5, 10 and 20 ms, then the form's own fixed
// value when it is none of them.
struct InterFrameChoice {
  std::string label;
  bool fixed = false;
  std::uint32_t us = 0;
  bool operator==(const InterFrameChoice&) const = default;
};
std::vector<InterFrameChoice> inter_frame_choices(const ConnectionForm& form);
// The label of the form's current entry.
std::string inter_frame_label(const ConnectionForm& form);

// The baud rates and framings the line settings offer, with the framing's caption.
inline constexpr std::uint32_t baud_rates[] = {9600, 19200, 38400, 57600, 115200};
std::string framing_caption(std::string_view framing);

}  // namespace mb::ui
