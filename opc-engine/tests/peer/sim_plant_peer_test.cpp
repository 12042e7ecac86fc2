#include <gtest/gtest.h>
TEST(SimPlantPeer, Placeholder) {}
