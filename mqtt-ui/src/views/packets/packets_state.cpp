/*
 * Changes view state only; the next decode_selected sees the new number and decodes it.
 */
#include "views/packets/packets_state.hpp"

namespace mqtt::ui {

void PacketsViewState::jump_to(std::uint64_t seq) {
  selected = seq;
  inspector_state.field.reset();
  paused_at.reset();
  group = PacketGroup::all;
  problems_only = false;
  topic.reset();
}

}  // namespace mqtt::ui
