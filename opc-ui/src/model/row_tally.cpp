/*
 * Keeps per-kind row counts and lowest row indices current from each row's kind bits before and
 * after a change. A full build runs clear, add for each row, then counted; later builds pass only
 * changed rows to change. Removals can leave a list of lowest indices short, so refill must run on
 * the updated rows before those lists are read.
 */
#include "model/row_tally.hpp"

#include <algorithm>

#include "model/notices.hpp"

namespace opc::ui {

std::uint8_t row_kinds(const SubscriptionRow& row) {
  // The top two status bits hold the severity: 0x40000000 gives 1, Uncertain, and 0x80000000 gives
  // 2, Bad.
  const std::uint32_t severity = row.status >> 30;
  if (severity >= 2) return row_not_good | row_bad;
  if (severity == 1) return row_not_good | row_uncertain | (row.server_ms != 0 ? row_aging : 0);
  return clocks_apart(row) ? row_skewed : 0;
}

void FirstRows::add(std::size_t i) {
  // While stale, a row past the last one known may come after the ones missing.
  const bool known = !stale();
  ++count_;
  // With three kept and 2, 5, 9 held, adding 4 pushes out 9, while adding 12 only raises the
  // count.
  if ((known && first_.size() < kept_) || (!first_.empty() && i < first_.back())) {
    first_.insert(std::upper_bound(first_.begin(), first_.end(), i), i);
    if (first_.size() > kept_) first_.pop_back();
  }
}

void FirstRows::remove(std::size_t i) {
  if (count_ > 0) --count_;
  if (auto at = std::lower_bound(first_.begin(), first_.end(), i); at != first_.end() && *at == i) first_.erase(at);
}

void FirstRows::offer(std::size_t i) {
  // Demanding a rising index keeps the list sorted without a search and ignores a row offered
  // twice.
  if (first_.size() < std::min(count_, kept_) && (first_.empty() || i > first_.back())) first_.push_back(i);
}

void FirstRows::clear() {
  count_ = 0;
  first_.clear();
}

void RowTally::clear() {
  for (FirstRows* kind : {&not_good, &bad, &uncertain, &skewed}) kind->clear();
  aging.clear();
  counting_ = true;
}

void RowTally::counted() {
  std::sort(aging.begin(), aging.end());
  counting_ = false;
}

void RowTally::change(std::size_t i, std::uint8_t before, std::uint8_t after) {
  // From Uncertain to Bad, 5 to 3, gone is 4 and came is 2, so the not-Good tally stays untouched.
  const std::uint8_t gone = before & ~after, came = after & ~before;
  if (gone == 0 && came == 0) return;
  const std::pair<RowKind, FirstRows*> kinds[] = {
      {row_not_good, &not_good}, {row_bad, &bad}, {row_uncertain, &uncertain}, {row_skewed, &skewed}};
  for (const auto& [kind, rows] : kinds) {
    if (gone & kind) rows->remove(i);
    if (came & kind) rows->add(i);
  }
  const auto at = static_cast<std::uint32_t>(i);
  if (came & row_aging) {
    if (counting_) aging.push_back(at);
    else aging.insert(std::lower_bound(aging.begin(), aging.end(), at), at);
  }
  if (gone & row_aging) {
    if (auto it = std::lower_bound(aging.begin(), aging.end(), at); it != aging.end() && *it == at) aging.erase(it);
  }
}

void RowTally::refill(const std::vector<SubscriptionRow>& rows) {
  std::vector<std::pair<RowKind, FirstRows*>> stale;
  for (const auto& [kind, kept] : {std::pair{row_not_good, &not_good}, std::pair{row_bad, &bad},
                                   std::pair{row_uncertain, &uncertain}, std::pair{row_skewed, &skewed}}) {
    if (kept->stale()) {
      // Emptied so that offer accepts rows from index 0 again; the count stays and tells how many
      // to find.
      kept->first_.clear();
      stale.emplace_back(kind, kept);
    }
  }
  // Only as far as the last of them is found again.
  for (std::size_t i = 0; i < rows.size() && !stale.empty(); ++i) {
    const std::uint8_t kinds = row_kinds(rows[i]);
    for (auto& [kind, kept] : stale)
      if (kinds & kind) kept->offer(i);
    std::erase_if(stale, [](const auto& s) { return !s.second->stale(); });
  }
}

NoticeRows RowTally::notice_rows() const {
  NoticeRows out;
  out.bad = bad.count();
  out.first_bad = bad.first();
  // While stale this list may be empty despite a nonzero count, and the field then keeps its
  // default.
  if (!uncertain.first().empty()) out.first_uncertain = uncertain.first().front();
  if (!skewed.first().empty()) out.first_skewed = skewed.first().front();
  return out;
}

}  // namespace opc::ui
