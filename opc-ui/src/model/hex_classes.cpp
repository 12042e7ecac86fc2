/*
 * Paints a class number over the bytes of each leaf field in list order, so where leaves overlap
 * the later one wins.
 */
#include "model/hex_classes.hpp"

#include <algorithm>

namespace opc::ui {
namespace {

std::uint8_t field_class(const DissectedField& field) {
  switch (field.section) {
    case 0:
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    default: break;
  }
  if (field.type_label.view() == "DateTime") return 4;
  if (field.type_label.view() == "StatusCode") return 5;
  return 0;
}

}  // namespace

DissectedChunkView hex_byte_classes(std::vector<std::uint8_t> bytes, std::vector<DissectedField> fields) {
  DissectedChunkView view;
  view.length = bytes.size();
  view.classes.assign(view.length, 0);
  for (const DissectedField& field : fields) {
    if (field.is_group) continue;
    // An end past the data is cut to the length, and a range left empty is skipped: with 10 bytes,
    // a field from 8 to 14 paints bytes 8 and 9.
    const std::uint64_t end = std::min<std::uint64_t>(field.end, view.length);
    if (end <= field.start) continue;
    std::fill(view.classes.begin() + static_cast<std::ptrdiff_t>(field.start),
              view.classes.begin() + static_cast<std::ptrdiff_t>(end), field_class(field));
  }
  view.fields = std::move(fields);
  view.bytes = std::move(bytes);
  return view;
}

}  // namespace opc::ui
