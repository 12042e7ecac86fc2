#pragma once
// The node page's detail panes and the panels they are built from: the NodeId notations
// panel, the DataValue panel with its Variant bytes, skew mark and notes, the properties and
// access rows, and the node and variable panes' bodies; each with the pure texts it shows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/node_notation.hpp"
#include "model/model.hpp"
#include "views/node/summary.hpp"
#include "views/node/write_panel.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// The three notations of a node: index form, namespace-URI form, browse-path form (each falling
// back to the index form when the session lacks the URI or the index lacks the path).
using NodeNotations = std::array<std::string, node_notation_count>;
NodeNotations node_notations(const LiveConnection& connection, const NodeId& node);
void node_id_notations_panel(std::uint16_t namespace_index, const NodeNotations& notations, NodeNotation selected,
                             vantry::Palette theme);

// The pieces of a summary's styled text, each in its kind's colour, in one job.
vantry::Color piece_colour(PieceKind kind, vantry::Palette theme);
vantry::TextJob styled_pieces_job(const std::vector<StyledPiece>& pieces, vantry::Palette theme, vantry::FontId font);

// The SourceTimestamp's skew mark: " +0.5 s" past 500 ms, in the warning colour past 2000 ms.
struct SkewMark {
  std::string text;
  bool warning = false;
};
std::optional<SkewMark> skew_mark(std::int64_t source_ms, std::int64_t server_ms);
// "The device clock is 3.5 s behind the server. …" past 2000 ms.
std::optional<std::string> source_clock_note(std::int64_t source_ms, std::int64_t server_ms);
// The status name, or the severity word, "_0x" and the code with its low 16 bits cleared.
std::string status_name_text(std::uint32_t status);
// "Bad_NodeIdUnknown: <description>" for a status that is not Good; none for Good.
std::optional<std::string> status_note_text(std::uint32_t status);
// "Variant 0B 00 … =" and "Double 42": the value's encoding and its type and text; none when the
// value cannot be encoded.
struct VariantBlock {
  std::string bytes_text;
  std::string type_text;
};
std::optional<VariantBlock> variant_block(const VariantValue& value);
void data_value_panel(const LiveItem& item, vantry::Palette theme, std::string_view value_text = {});

struct PaneInput {
  const LiveConnection& connection;
  const NodeSummary& summary;
  const NodeNotations& notations;
  NodeNotation notation = NodeNotation::Index;
  WritePanelCtx* write = nullptr;  // none: no write panel
};
void node_detail_body(const PaneInput& input, vantry::Palette theme);
void variable_detail_body(const PaneInput& input, vantry::Palette theme);
// "Object" … "View"; "Unspecified" for Unspecified.
std::string_view node_class_label(NodeClass node_class);
// The details pane's title: "Value" for a node with a Value, else its class name.
std::string pane_title(const NodeSummary& summary);

}  // namespace opc::ui
