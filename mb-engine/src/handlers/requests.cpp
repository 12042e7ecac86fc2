// Device commands: unit settings, polls on demand, writes and hand-made requests, each passed
// to the connection's task, which checks and queues it.
#include "handlers/handlers.hpp"

#include "engine_state.hpp"

namespace mb::engine {

void handle(ModbusEngine& e, cmd::SetUnitEnabled& c) {
  send_to_connection(e, c.id, msg::SetDeviceEnabled{c.unit, c.enabled});
}

void handle(ModbusEngine& e, cmd::SetUnitInterval& c) {
  send_to_connection(e, c.id, msg::SetDeviceInterval{c.unit, c.interval_ms});
}

void handle(ModbusEngine& e, cmd::PollUnitNow& c) { send_to_connection(e, c.id, msg::PollNow{c.unit}); }

void handle(ModbusEngine& e, cmd::ReadUnitNow& c) { send_to_connection(e, c.id, msg::PollNow{c.unit}); }

void handle(ModbusEngine& e, cmd::WriteMapRegister& c) {
  send_to_connection(e, c.id, msg::WriteRegister{c.unit, c.register_index, c.request_id, c.values});
}

void handle(ModbusEngine& e, cmd::SendRequest& c) {
  send_to_connection(e, c.id, msg::Request{c.unit, c.request_id, c.request});
}

void handle(ModbusEngine& e, cmd::SendBlockWrites& c) {
  send_to_connection(e, c.id, msg::WriteBlocks{c.request_id, c.blocks});
}

}  // namespace mb::engine
