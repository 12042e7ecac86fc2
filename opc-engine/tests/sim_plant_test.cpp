#include <gtest/gtest.h>
TEST(SimPlant, Placeholder) {}
