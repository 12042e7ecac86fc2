// Publish-dialog requests built without a topic record.
#include "actions/open_publish.hpp"

namespace mqtt::ui {

// Builds publish-dialog requests from fixed or minimal data; whatever is left unset, such as
// payload or QoS, is chosen when the dialog opens.
OpenPublish open_publish_for_connection(std::string connection) {
  OpenPublish out;
  out.connection = std::move(connection);
  return out;
}

OpenPublish sample_dcmd_target() {
  OpenPublish out;
  out.connection = "broker";
  out.topic = "spBv1.0/ColdStorage/DCMD/gw-line-a/cold-room-2";
  // Without this flag the qos below would be ignored.
  out.qos_given = true;
  out.qos = 1;
  out.retain = true;
  out.clear_retained = true;
  return out;
}

OpenPublish sample_command_target() {
  OpenPublish out;
  out.connection = "broker";
  out.topic = "cold/line-a/cmd/compressor-c2";
  return out;
}

}  // namespace mqtt::ui
