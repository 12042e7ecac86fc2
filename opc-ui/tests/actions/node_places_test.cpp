// The set a details listing keeps of the nodes it has listed: each node once, whatever its
// kind of identifier, through every growth of the set.
#include <gtest/gtest.h>

#include "actions/node_places.hpp"

namespace opc::ui {
namespace {

TEST(NodePlaces, EachNodeOnceThroughGrowth) {
  for (const std::size_t reserved : {0u, 8u, 5000u}) {
    SCOPED_TRACE(reserved);
    NodePlaces places;
    places.reserve(reserved);
    EXPECT_TRUE(places.empty());
    std::vector<NodeId> listed;
    std::size_t offered = 0;
    auto offer = [&](const NodeId& node) {
      ++offered;
      if (places.insert(listed, node)) listed.push_back(node);
    };
    // Numeric and string nodes of two namespaces, each offered three times over the listing.
    for (int round = 0; round < 3; ++round) {
      for (std::uint32_t i = 0; i < 1500; ++i) {
        offer(NodeId::numeric(static_cast<std::uint16_t>(1 + i % 2), i));
        offer(NodeId::string(2, "Line1.Tag" + std::to_string(i)));
      }
    }
    ASSERT_EQ(listed.size(), 3000u) << "of " << offered;
    EXPECT_FALSE(places.empty());
    for (std::uint32_t i = 0; i < 1500; ++i) {
      EXPECT_EQ(listed[2 * i], NodeId::numeric(static_cast<std::uint16_t>(1 + i % 2), i));
      EXPECT_EQ(listed[2 * i + 1], NodeId::string(2, "Line1.Tag" + std::to_string(i)));
    }
  }
}

}  // namespace
}  // namespace opc::ui
