// What a replaced project leaves is freed on the trim's own thread, frames after it was handed
// over, never in the frame that hands it over.
#include "memory_return.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct Marker {
  explicit Marker(std::atomic<std::thread::id>* freed_on) : freed_on(freed_on) {}
  ~Marker() { freed_on->store(std::this_thread::get_id()); }
  std::atomic<std::thread::id>* freed_on;
};

bool wait_for(const std::atomic<std::thread::id>& id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (id.load() == std::thread::id() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return id.load() != std::thread::id();
}

TEST(MemoryReturn, WhatItIsHandedIsFreedOnItsThread) {
  korvel::MemoryReturn trim;
  std::atomic<std::thread::id> freed_on{};
  trim.let_go(std::make_shared<const Marker>(&freed_on), 10);
  EXPECT_TRUE(trim.waiting());
  trim.frame(11);
  EXPECT_EQ(freed_on.load(), std::thread::id()) << "freed before its frame";
  trim.frame(12);
  EXPECT_FALSE(trim.waiting());
  ASSERT_TRUE(wait_for(freed_on));
  EXPECT_NE(freed_on.load(), std::this_thread::get_id());

  // A second hand-over frees its own on a thread too, once the first is done.
  std::atomic<std::thread::id> second{};
  trim.let_go(std::make_shared<const Marker>(&second), 20);
  for (std::uint64_t frame = 22; trim.waiting() && frame < 100'000; ++frame) trim.frame(frame);
  ASSERT_TRUE(wait_for(second));
  EXPECT_NE(second.load(), std::this_thread::get_id());
}

}  // namespace
