#pragma once
// The row a selection by id falls on, kept while neither the id nor the rows change, so that a
// frame does not look for it among every row.
#include <cstddef>
#include <optional>
#include <string>

namespace korvel::fusion {

struct SelectedRow {
  std::optional<std::string> id;  // what `row` was found for
  std::optional<std::size_t> row;

  // The row among `count` whose `id_at` is `selected`, found again when `selected` differs
  // from the id it was last found for.
  template <class IdAt>
  std::optional<std::size_t> find(const std::optional<std::string>& selected, std::size_t count, IdAt id_at) {
    if (id != selected) {
      id = selected;
      row.reset();
      if (selected)
        for (std::size_t i = 0; i < count; ++i)
          if (id_at(i) == *selected) {
            row = i;
            break;
          }
    }
    return row;
  }
  // The rows changed: the next find looks again.
  void forget() {
    id.reset();
    row.reset();
  }
};

}  // namespace korvel::fusion
