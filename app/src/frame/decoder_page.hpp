#pragma once
// The decoder page: pasted hex decoded by the front end that recognises it, or in a chosen
// format, with the front ends' sample frames to start from. The page decodes nothing itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "frame/decoder_choices.hpp"
#include "korv/frontend.hpp"
#include "vantry/choices.hpp"

namespace korvel {

class App;

struct DecoderPageSample {
  std::string id;
  std::string label;  // "{protocol}: {title}"
  std::vector<std::uint8_t> bytes;
};

// The page's state, borrowed from the App.
struct DecoderPageState {
  std::string& format;
  std::string& text;
  std::optional<std::string>& sample;
  bool& seeded;
};

struct DecoderResolved {
  std::size_t front_end = 0;
  std::string format;
};

struct DecoderPageModel {
  std::vector<DecoderChoice> choices;
  std::vector<DecoderPageSample> samples;
  std::size_t choice = 0;  // the selected choice
  std::size_t sample = 0;  // the selected sample; samples.size() stands for "pasted"
  std::vector<std::uint8_t> bytes;
  std::optional<DecoderResolved> resolved;
  std::string caption;     // "{n} bytes", in auto mode with " · detected {label|nothing}"
  std::string empty_text;  // the empty state's text when nothing is resolved
};

// What the page keeps between frames: the lists and the header's items, built on the first
// showing (the front ends' formats and samples are fixed for the run), and the last decode,
// redone only when the text or the format changes.
struct DecoderPageCache {
  DecoderPageModel model;
  std::vector<vantry::SegItem<std::size_t>> segments;
  std::vector<std::string> sample_options;  // the samples' labels, then "pasted"
  bool built = false;
  std::optional<std::pair<std::string, std::string>> resolved_for;  // (format, text)
};

// Every front end's samples in registry order, labelled with the protocol name.
std::vector<DecoderPageSample> decoder_page_samples(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends);

// "Modbus, OPC UA or MQTT" for the front ends in registry order; "the protocols of this build"
// with none.
std::string decoder_protocol_names(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends);

// Once, before the first showing: the choices, the samples and the header's items.
void decoder_page_build(DecoderPageCache& cache, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends);
// Each frame before the header: the one-time seed and the selections.
void decoder_page_select(DecoderPageModel& model, DecoderPageState& state);
// After the header: the bytes, the resolved decode, the caption and the empty text.
void decoder_page_resolve(DecoderPageModel& model, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends,
                          const DecoderPageState& state);
// decoder_page_resolve when the format or the text differs from the last decode; says whether it ran.
bool decoder_page_refresh(DecoderPageCache& cache, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends,
                          const DecoderPageState& state);

// The body of the "decoder" tab.
void decoder_page(App& app, ImRect area);

}  // namespace korvel
