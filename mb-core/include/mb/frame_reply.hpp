#pragma once
// A received frame read as a reply whose request is not known (a stray frame: a late reply, or
// one with a transaction id no request has): its framing rows and its reply's rows.
#include <cstdint>
#include <span>
#include <vector>

#include "mb/frame.hpp"

namespace mb {

// The rows of an MBAP frame (`mbap`) or an RTU frame read as a reply. A read reply gives its
// byte count and the data as one row, since the addresses it answers for are not known.
std::vector<FrameField> dissect_unmatched_reply(std::span<const std::uint8_t> frame, bool mbap);

}  // namespace mb
