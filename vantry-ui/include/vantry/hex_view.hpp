#pragma once
// The hex view: the raw bytes of a frame as rows of two-digit hexadecimal pairs, coloured by
// the decoded field each byte belongs to, with the selection, group and pointer highlights,
// underlines of marked fields and byte-accurate hover and click.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace vantry {

struct ByteRange {
  std::uint64_t start = 0, end = 0;  // end exclusive
  bool contains(std::uint64_t b) const { return b >= start && b < end; }
  bool operator==(const ByteRange&) const = default;
};

// The check or cross after a field's value.
enum class HexMark : std::uint8_t { cross = 0, check = 1, none = 2 };
// The colour of a field's name and value.
enum class HexFieldKind : std::uint8_t { normal = 0, meta = 1, good = 2, bad = 3 };

struct HexField {
  std::optional<ByteRange> range;  // absent: a derived field
  std::string name;
  std::string prefix;
  std::string type;
  std::string value;
  std::string extra;
  std::uint64_t depth = 0;
  bool group = false;
  bool marked = false;
  HexMark mark = HexMark::none;
  HexFieldKind kind = HexFieldKind::normal;
  std::uint8_t colour = 0;  // colour index 0-7
};

// Read access to a list of fields.
class HexFieldSource {
 public:
  virtual ~HexFieldSource() = default;
  virtual std::size_t len() const = 0;
  // index < len(); anything else is a programming error.
  virtual HexField get(std::size_t index) const = 0;
  bool is_empty() const { return len() == 0; }
};

// The kit's source over an owned list.
class HexFieldList final : public HexFieldSource {
 public:
  HexFieldList() = default;
  explicit HexFieldList(std::vector<HexField> fields) : fields_(std::move(fields)) {}
  std::size_t len() const override { return fields_.size(); }
  HexField get(std::size_t index) const override;
  std::vector<HexField>& fields() { return fields_; }

 private:
  std::vector<HexField> fields_;
};

struct HexView {
  std::optional<ByteRange> selection;
  std::optional<std::size_t> selected_field;
  bool compact = false;
  float max_height = NAN;
  ImGuiID id = 0;
  std::span<const std::uint8_t> data;
  std::optional<std::span<const std::uint8_t>> colour_map;
  const HexFieldSource* fields = nullptr;
  bool scroll_to_selection = false;
  bool tint_group = false;
  bool linked = false;
};

struct HexViewResponse {
  std::optional<std::uint64_t> hovered_byte, clicked_byte;
  std::optional<std::size_t> hovered_field, clicked_field;
};

struct HexLink {
  std::optional<std::size_t> list_hovered;
  std::optional<std::size_t> view_hovered;
  bool operator==(const HexLink&) const = default;
};

inline constexpr std::size_t kHexBytesPerRow = 16;
inline constexpr float kHexRowHeight = 20;
inline constexpr float kHexSelection = 0.28f, kHexGroup = 0.14f, kHexPointer = 0.08f;

// ---- arithmetic ----
std::vector<std::uint8_t> hexview_field_map(std::size_t byte_count, const HexFieldSource& fields);
std::optional<std::size_t> hexview_field_at(const HexFieldSource& fields, std::uint64_t offset);
// The role of a colour index; any index above 7 shows as text muted.
Role hexview_colour_role(std::uint8_t index);

struct HexHighlights {
  std::optional<ByteRange> selection, group, pointer;
  std::vector<std::pair<ByteRange, std::uint8_t>> marked;  // range and colour index
  float strength(std::uint64_t byte) const;               // 0 when none applies
};
// The highlights of one call, every range clamped to the data length.
HexHighlights hexview_highlights(const HexView& view, const std::optional<HexLink>& link);

// Rows of the standard layout and its height.
std::uint64_t hexview_rows(std::size_t length);
float hexview_standard_height(std::size_t length, float max_height);
// The byte column under a pointer d points right of the first digit, for character width w:
// half a character of tolerance on the left.
std::optional<std::uint64_t> hexview_hit_column(float d, float char_width);
// Bytes per row of the compact layout.
std::size_t hexview_compact_bytes_per_row(float available_width, float char_width);

// The text of one row: bytes first .. first + count.
struct HexRowText {
  TextJob job;
  std::vector<std::optional<Color>> underline;  // per section
};
HexRowText hexview_row_text(std::span<const std::uint8_t> data, std::size_t first, std::size_t count,
                            std::span<const std::uint8_t> colour_map, const HexHighlights& highlights, Palette theme,
                            FontId font);

// ---- the link shared with the decoded-field list ----
ImGuiID hexview_link_id(ImGuiID id);
std::optional<HexLink> hexview_link_read(ImGuiID id);
void hexview_link_write(ImGuiID id, const HexLink& link);

void hexview_show(HexViewResponse& out, const HexView& view);

}  // namespace vantry
