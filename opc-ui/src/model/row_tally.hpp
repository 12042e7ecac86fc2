#pragma once
// The kinds of a subscription's rows that the page and the notices count and name (not Good,
// Bad, Uncertain, aging, clocks apart): how many rows of each and the lowest few of their
// indices, kept up as rows change kind, so a build that visits only the changed rows keeps them
// right without looking at the others.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.hpp"

namespace opc::ui {

enum RowKind : std::uint8_t {
  row_not_good = 1,   // Uncertain or Bad
  row_bad = 2,
  row_uncertain = 4,
  row_aging = 8,      // Uncertain with a server time: its age since its last update is shown
  row_skewed = 16,    // Good, its source clock apart from the server's past the notices' limit
};
std::uint8_t row_kinds(const SubscriptionRow& row);

// How many rows are of one kind and the lowest `kept` of their indices.
class FirstRows {
 public:
  explicit FirstRows(std::size_t kept) : kept_(kept) {}
  void add(std::size_t i);
  void remove(std::size_t i);
  // One of the lowest left the kind while more rows of it are further on: the last of the lowest
  // is not known until they are found again from the rows (`refill`).
  bool stale() const { return first_.size() < std::min(count_, kept_); }
  std::size_t count() const { return count_; }
  const std::vector<std::size_t>& first() const { return first_; }
  void clear();

 private:
  friend struct RowTally;
  void offer(std::size_t i);  // while refilling: a row of the kind, in rising order

  std::size_t kept_;
  std::size_t count_ = 0;
  std::vector<std::size_t> first_;  // rising; while stale, the lowest but for those missing
};

struct RowTally {
  FirstRows not_good{NotGoodRows::first_kept};
  FirstRows bad{NoticeRows::first_kept};
  FirstRows uncertain{1};
  FirstRows skewed{1};
  std::vector<std::uint32_t> aging;  // rising, while not `counting`

  // A build that visits every row: `clear`, `add` each (in any order), then `counted`.
  void clear();
  void counted();
  // Row `i` was of kinds `before` and is of `after` now.
  void change(std::size_t i, std::uint8_t before, std::uint8_t after);
  void add(std::size_t i, std::uint8_t kinds) { change(i, 0, kinds); }
  // Finds the lowest rows of each kind that went stale, from the first row on.
  void refill(const std::vector<SubscriptionRow>& rows);

  NotGoodRows not_good_rows() const { return {not_good.count(), not_good.first()}; }
  NoticeRows notice_rows() const;

 private:
  bool counting_ = false;
};

}  // namespace opc::ui
