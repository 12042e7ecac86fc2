#pragma once
// The OPC UA decoder's format and its five built-in sample chunks: a PublishResponse, a
// ReadRequest, a HEL, an ERR and a ReadRequest cut short, each kept as hex text.
#include <cstddef>
#include <string>
#include <vector>

#include "korv/records.hpp"

namespace opc::ui {

// The hex text of a sample; 4 is the ReadRequest's first 70 pairs; above 4 the PublishResponse.
std::string sample_chunk_hex(std::size_t index);

// ("ua", "OPC UA TCP").
std::vector<korv::DecoderFormat> ua_decoder_formats();
// The five samples in index order, their bytes built anew from the hex texts.
std::vector<korv::DecoderSample> ua_decoder_samples();

}  // namespace opc::ui
