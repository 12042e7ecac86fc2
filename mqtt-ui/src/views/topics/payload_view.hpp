#pragma once
// Which view the topic inspector's payload pane shows, one choice with the status bar's
// "Payload view".
#include <cstdint>

namespace mqtt::ui {

enum class PayloadView : std::uint8_t { decoded, text, hex };

}  // namespace mqtt::ui
