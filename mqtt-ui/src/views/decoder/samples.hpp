#pragma once
// The frame decoder's MQTT formats and built-in samples: 34 packets and 5 Sparkplug B
// payloads, held as constant hex tables.
#include <vector>

#include "korv/frontend.hpp"

namespace mqtt::ui {

std::vector<korv::DecoderFormat> mqtt_decoder_formats();
std::vector<korv::DecoderSample> mqtt_decoder_samples();

}  // namespace mqtt::ui
