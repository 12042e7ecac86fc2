#pragma once
// The byte buffers of the captures a full packet list drops, kept on the engine thread for the
// next packets it copies: a list that holds thousands of packets otherwise frees a block of the
// size of each new packet as it allocates one, both through the allocator's slow paths.
#include "mqtt/types.hpp"

namespace mqtt::engine {

// A copy of `bytes`, made in a kept buffer when there is one.
Bytes packet_buffer(ByteView bytes);
// Keeps the buffer of a dropped capture (a few dozen, of at most a few KiB), or frees it.
void recycle_packet_buffer(Bytes&& bytes);

}  // namespace mqtt::engine
