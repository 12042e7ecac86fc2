// The decoder page's choice list: auto-detection, then each front end's formats in registry
// order with the front end's index.
#include <gtest/gtest.h>

#include "frame/decoder_choices.hpp"
#include "shell_fakes.hpp"

namespace {

// Hands the code under test a fixed list of formats, so a case can set what a front end offers
// without a real protocol behind it. The name "f" is the same for every instance and plays no part
// in the expected choices.
class Formats : public shell_test::FakeFrontEnd {
 public:
  Formats(korv::ProtocolKind kind, std::vector<korv::DecoderFormat> formats)
      : FakeFrontEnd(kind, "f"), formats_(std::move(formats)) {}
  std::vector<korv::DecoderFormat> decoder_formats() const override { return formats_; }

 private:
  std::vector<korv::DecoderFormat> formats_;
};

TEST(DecoderChoices, AutoThenEveryFormatInRegistryOrder) {
  using korvel::DecoderChoice;
  std::vector<std::unique_ptr<korv::FrontEnd>> fes;
  // Without front ends the list still holds the auto entry. Its index is nullopt rather than 0,
  // because 0 is a real front end's index.
  EXPECT_EQ(korvel::decoder_choices(fes), (std::vector<DecoderChoice>{{std::nullopt, "auto", "Auto-detect"}}));
  fes.push_back(std::make_unique<Formats>(korv::kind_modbus, std::vector<korv::DecoderFormat>{{"mb-tcp", "Modbus TCP"},
                                                                             {"mb-rtu", "Modbus RTU"}}));
  // A front end without formats adds no row but keeps its place: MQTT, pushed third, must get
  // index 2, not 1.
  fes.push_back(std::make_unique<Formats>(korv::kind_opcua, std::vector<korv::DecoderFormat>{}));
  fes.push_back(std::make_unique<Formats>(korv::kind_mqtt, std::vector<korv::DecoderFormat>{{"mqtt5", "MQTT 5"}}));
  EXPECT_EQ(korvel::decoder_choices(fes),
            (std::vector<DecoderChoice>{{std::nullopt, "auto", "Auto-detect"},
                                        {0, "mb-tcp", "Modbus TCP"},
                                        {0, "mb-rtu", "Modbus RTU"},
                                        {2, "mqtt5", "MQTT 5"}}));
}

}  // namespace
