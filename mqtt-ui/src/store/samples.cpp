// The sample connections.
#include "store/samples.hpp"

namespace mqtt::ui {
namespace {

// Each host name goes into both the URL and the TLS server name of its profile, so editing it here
// keeps the two in step.
constexpr const char* cold_storage_host = "broker.cold-storage.example.net";
constexpr const char* water_plant_host = "telemetry.water-plant.example.net";

// Each builder starts from this profile and then overwrites or adds fields, so a change here
// reaches all three samples.
MqttProfile sample_base() {
  MqttProfile p;
  p.version = mqtt::MqttVersion::V5;
  p.keep_alive_s = 60;
  p.request_problem_info = true;
  p.send_topic_aliases = true;
  p.topic_alias_maximum = 10;
  p.maximum_packet_size = 1048576;
  return p;
}

// The two flags sit side by side, no local first and retain as published second; swapping them
// still compiles.
Sub sub(std::uint32_t id, const char* filter, std::uint8_t qos, bool nl, bool rap, std::uint8_t rh, const char* note) {
  return Sub{id, filter, qos, nl, rap, rh, note};
}

MqttProfile plant_broker() {
  MqttProfile p = sample_base();
  p.id = "broker";
  p.name = "Plant broker";
  p.initials = "PB";
  p.color = "#1E9AA6";
  p.site = "cold";
  p.safety = SafetyLevel::live;
  p.url = std::string("mqtts://") + cold_storage_host + ":8883";
  p.client_id = "korvel-ops07";
  p.clean = true;
  // In MQTT 5 a clean start drops the old session at connect, while the expiry keeps the new one
  // for 3600 s after the connection ends.
  p.session_expiry_s = 3600;
  p.receive_maximum = 64;
  p.identity = Username{"korv-ops"};
  p.tls = Tls{true, "~/pki/cold-storage-ca.pem", cold_storage_host, "1.2"};
  // The client id appears in the will's topic and payload as well as in client_id, so renaming the
  // client means changing all three.
  p.will = Will{"cold/clients/korvel-ops07/status", R"({"online":false,"client":"korvel-ops07"})", 1, true, 10, 600};
  p.sparkplug.on = true;
  // The ids go out as subscription identifiers under MQTT 5, where 0 is not allowed. The $share
  // filter must keep no local off, as MQTT 5 makes that combination a protocol error.
  p.subs = {
      sub(1, "spBv1.0/ColdStorage/#", 0, false, false, 0, "every Sparkplug message of the group"),
      sub(2, "spBv1.0/STATE/+", 1, false, false, 0, "primary host applications"),
      sub(3, "cold/+/compressor/+/status", 1, false, false, 0, "retained compressor status, JSON"),
      sub(4, "$SYS/broker/#", 0, false, false, 1, "broker statistics"),
      sub(5, "$share/vantry/cold/alarms/#", 2, false, false, 0, "alarms, load-balanced in group vantry"),
      sub(6, "cold/+/cmd/#", 1, false, true, 0, "plain command topics, read back after a publish"),
  };
  return p;
}

MqttProfile simulator() {
  MqttProfile p = sample_base();
  p.id = "mqsim";
  p.name = "MQTT simulator";
  p.initials = "MQ";
  p.color = "#7B61D1";
  p.site = "bench";
  p.safety = SafetyLevel::bench;
  p.url = "mqtt://localhost:1883";
  p.clean = true;
  p.receive_maximum = 10;
  p.sparkplug.on = true;
  p.subs = {
      sub(1, "spBv1.0/Bench/#", 0, false, false, 0, "the simulated edge node"),
      sub(2, "bench/#", 1, true, false, 0, "JSON publishers; no local: our own publishes are not echoed"),
  };
  // No other sample sets this flag.
  p.sim = true;
  return p;
}

MqttProfile telemetry_broker() {
  MqttProfile p = sample_base();
  p.id = "tele";
  p.name = "Telemetry broker";
  p.initials = "TB";
  p.color = "#3574F0";
  p.site = "wtp";
  p.safety = SafetyLevel::read_only;
  p.url = std::string("mqtts://") + water_plant_host + ":8883";
  p.client_id = "korvel-ops07-wtp";
  // Resuming a session needs the same client id at every connect, hence the fixed one above; 86400
  // s lets the session outlive a day's absence.
  p.clean = false;
  p.session_expiry_s = 86400;
  p.receive_maximum = 64;
  // With a certificate as identity, the session configuration carries neither user name nor
  // password.
  p.identity = Certificate{"~/certs/ops07-wtp.pem", "~/certs/ops07-wtp.key"};
  p.tls = Tls{true, "~/pki/water-plant-ca.pem", water_plant_host, "1.2"};
  p.sparkplug.on = false;
  p.subs = {
      sub(1, "wtp/+/+", 0, false, false, 0, "the SCADA bridge, one topic per object"),
      sub(2, "wtp/bridge/#", 1, false, false, 0, "bridge status, retained"),
      sub(3, "wtp/alarms/#", 2, false, false, 0, "alarms; the broker grants at most QoS 1"),
  };
  return p;
}

}  // namespace

std::vector<MqttProfile> sample_mqtt_profiles() { return {plant_broker(), simulator(), telemetry_broker()}; }

}  // namespace mqtt::ui
