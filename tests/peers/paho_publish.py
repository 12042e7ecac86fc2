#!/usr/bin/python3
# Test peer: publishes one MQTT 5 message with paho-mqtt, a publisher independent of mosquitto's
# clients, carrying a Response Topic and binary Correlation Data.
#   paho_publish.py PORT TOPIC PAYLOAD RESPONSE_TOPIC CORRELATION_HEX
# Connects to 127.0.0.1:PORT, publishes at QoS 1, waits for the PUBACK and exits 0.
import sys

import paho.mqtt.client as mqtt
from paho.mqtt.packettypes import PacketTypes
from paho.mqtt.properties import Properties


def main():
    if len(sys.argv) != 6:
        sys.stderr.write("usage: paho_publish.py PORT TOPIC PAYLOAD RESPONSE_TOPIC CORRELATION_HEX\n")
        return 2
    port, topic, payload, response_topic, correlation = sys.argv[1:]
    client = mqtt.Client(client_id="paho-publisher", protocol=mqtt.MQTTv5)
    client.connect("127.0.0.1", int(port), keepalive=30)
    client.loop_start()
    props = Properties(PacketTypes.PUBLISH)
    props.ResponseTopic = response_topic
    props.CorrelationData = bytes.fromhex(correlation)
    info = client.publish(topic, payload.encode("utf-8"), qos=1, properties=props)
    info.wait_for_publish(timeout=10)
    ok = info.is_published()
    client.disconnect()
    client.loop_stop()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
