#pragma once
// The dialogs' field pieces: the label line, the number fields and their rows of two, the NodeId
// list editor, a field beside a button, the path field, and the rules and messages of the
// numbers they hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantry/response.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

inline constexpr std::string_view publishing_interval_message =
    "The publishing interval is a whole number of milliseconds from 1 to 86400000; the server may revise it.";
inline constexpr std::string_view sampling_interval_message =
    "Sampling interval is -1 (the publishing interval), 0 (as fast as the server can) or a number of milliseconds.";
inline constexpr std::string_view queue_size_message = "Queue size is a whole number from 1 to 100000.";

// A whole number (korv::text::whole_number) from 1 to 86400000.
std::optional<std::uint32_t> parse_publishing_interval(std::string_view text);
// A finite decimal number (fractions and exponents allowed) of at least -1.
std::optional<double> parse_sampling_interval(std::string_view text);
// A whole number from 1 to 100000.
std::optional<std::uint32_t> parse_queue_size(std::string_view text);

// The width of each of two columns 14 points apart: (available - 14) / 2, rounded down.
float field_column_width(float available);

// A label line 1.45 times the font size high.
void dialog_field_label(std::string_view text, vantry::FontId font, vantry::Color color);

enum class NumberField : std::uint8_t { Publishing = 0, Sampling = 1, QueueSize = 2 };
// The label and the monospace field of one number, `width` wide; an edit clears `error`.
vantry::Response number_field(NumberField field, std::string& text, std::optional<std::string>& error, float width);
// Publishing (left) and sampling (right) intervals.
void subscription_interval_fields(std::string& publishing, std::string& sampling, std::optional<std::string>& error);
// Sampling interval (left) and queue size (right).
void item_settings_fields(std::string& sampling, std::string& queue, std::optional<std::string>& error);

// The multi-line NodeId editor in its input-coloured box, five rows at least.
vantry::Response node_id_list_editor(std::string& text, bool focus);

// A row as wide as the available width and 32 points high: the field's area and, 8 points
// after it, the button's area at the right end.
struct FieldAreas {
  ImRect field;
  ImRect button;
};
FieldAreas dialog_text_field(float button_width);

struct PathFieldResult {
  vantry::Response field;
  bool browse = false;
};
// A monospace path field with "Browse…" beside it, and the error under the row when given.
PathFieldResult path_field(std::string& path, std::string_view hint, const std::optional<std::string>& error);

// A detail row: its 84-by-20 caption cell, then the value the caller draws 6 points after it.
void detail_row_caption(std::string_view caption);

}  // namespace opc::ui
