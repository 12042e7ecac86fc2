#pragma once
// The publish box's form of one topic: the payload being edited, the QoS and RETAIN it asks for.
#include <cstdint>
#include <string>

namespace mqtt::ui {

struct PublishForm {
  std::string payload;
  std::uint8_t qos = 0;
  std::uint8_t retain = 0;
  friend bool operator==(const PublishForm&, const PublishForm&) = default;
};

}  // namespace mqtt::ui
