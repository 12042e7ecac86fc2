#include <korv/engine/shared_state.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A model whose two halves must always agree, and which carries the version it was stamped with.
struct PairModel {
  std::vector<int> left;
  std::vector<int> right;
  std::uint64_t stamped = 0;
  std::vector<std::uint64_t> stamps;
};

void stamp_version(PairModel& m, std::uint64_t version) {
  m.stamped = version;
  m.stamps.push_back(version);
}

struct Plain {
  int value = 0;
};

TEST(SharedState, VersionGrowsByOnePerPublish) {
  korv::SharedState<PairModel> shared;
  EXPECT_EQ(shared.version(), 0u);
  for (int i = 1; i <= 5; ++i) {
    shared.publish([&](PairModel& m) { m.left.push_back(i); });
    EXPECT_EQ(shared.version(), static_cast<std::uint64_t>(i));
  }
  // The model's own stamp saw each version once, in order, under the same lock as the change.
  auto stamps = shared.read([](const PairModel& m) { return m.stamps; });
  EXPECT_EQ(stamps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  auto [stamped, version] =
      shared.read([](const PairModel& m, std::uint64_t v) { return std::pair{m.stamped, v}; });
  EXPECT_EQ(stamped, 5u);
  EXPECT_EQ(version, 5u);
  // Every publication leaves the change signal's mark; several count as one.
  EXPECT_TRUE(shared.change.take());
  EXPECT_FALSE(shared.change.take());

  // A model without a stamp is versioned all the same.
  korv::SharedState<Plain> plain;
  plain.publish([](Plain& p) { p.value = 3; });
  plain.publish([](Plain& p) { p.value += 1; });
  EXPECT_EQ(plain.version(), 2u);
  EXPECT_EQ(plain.read([](const Plain& p) { return p.value; }), 4);
}

TEST(SharedState, AReaderNeverSeesHalfAChange) {
  korv::SharedState<PairModel> shared;
  constexpr int changes = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < changes; ++i)
      shared.publish([&](PairModel& m) {
        // Two steps of one change: a reader in between would see the halves disagree.
        m.left.push_back(i);
        if (m.left.size() > 64) m.left.erase(m.left.begin());
        m.right = m.left;
        m.stamps.clear();
      });
    done.store(true);
  });
  std::uint64_t last_version = 0;
  int reads = 0;
  bool torn = false;
  bool stale_stamp = false;
  bool went_back = false;
  while (!done.load() || reads == 0) {
    shared.read([&](const PairModel& m, std::uint64_t version) {
      if (m.left != m.right) torn = true;
      if (m.stamped != version) stale_stamp = true;
      if (version < last_version) went_back = true;
      last_version = version;
    });
    ++reads;
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(stale_stamp);
  EXPECT_FALSE(went_back);
  EXPECT_EQ(shared.version(), static_cast<std::uint64_t>(changes));
}

}  // namespace
