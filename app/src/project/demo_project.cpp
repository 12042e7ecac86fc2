/*
 * Keeps a complete project as text inside the program and turns it into a ProjectDoc through
 * parse_project_text, the reader of project texts. The text is therefore held to that reader's
 * rules, and an edit that breaks one shows up only when builtin_demo_project runs.
 */
#include "project/demo_project.hpp"

#include "korv/panic.hpp"
#include "project/reader.hpp"

namespace korvel {

// The view points at a string literal, so it stays valid for the whole run. The text starts right
// after the opening parenthesis, without a blank first line, and ends at the first closing
// parenthesis followed by a double quote, so that sequence can't occur inside it. Pairs refer to
// tags by id: g1 joins cr1.temp to cr1.temp.mq, so renaming a tag means changing its pair too. The
// tags t301.level and irr.flow belong to no pair. The ids wtp and irr occur both as sites and as
// the connections of tags.
std::string_view builtin_demo_text() {
  static constexpr std::string_view text = R"(# Korvel project
version: 1
name: Plant floor
sites:
  - { id: bench, name: Bench }
  - { id: cold, name: Cold storage plant }
  - { id: wtp, name: Water treatment plant }
  - { id: pkg, name: Packaging line 2 }
  - { id: irr, name: Irrigation farm }
tags:
  - id: cr1.temp
    label: cold_room_1.temp
    connection: linea
    unit: 1
    reg: 0
    eu: "°C"
  - id: cr1.temp.mq
    label: cold_room_1.temp@broker
    connection: broker
    topic: spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-1
    metric: temp_room
    eu: "°C"
  - id: cr3.temp
    label: cold_room_3.temp
    connection: linea
    unit: 3
    reg: 0
    eu: "°C"
  - id: cr3.temp.mq
    label: cold_room_3.temp@broker
    connection: broker
    topic: spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-3
    metric: temp_room
    eu: "°C"
  - id: cr2.energy
    label: cold_room_2.energy
    connection: linea
    unit: 2
    reg: 12
    eu: kWh
  - id: cr2.energy.mq
    label: cold_room_2.energy@broker
    connection: broker
    topic: spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-2
    metric: energy_total
    eu: kWh
  - id: ante.temp
    label: antechamber.temp
    connection: linea
    unit: 4
    reg: 0
    eu: "°C"
  - id: ante.temp.mq
    label: antechamber.temp@broker
    connection: broker
    topic: spBv1.0/ColdStorage/DDATA/gw-line-a/antechamber
    metric: temp_room
    eu: "°C"
  - id: p101.speed
    label: intake.p101.speed
    connection: wtp
    node: nsu=urn:example:water-plant;s=Intake.P101.Speed
    eu: r/min
  - id: p101.speed.mq
    label: intake.p101.speed@telemetry
    connection: tele
    topic: wtp/intake/p101
    path: "$.speed"
    eu: r/min
  - id: t301.level
    label: storage.t301.level
    connection: wtp
    node: nsu=urn:example:water-plant;s=Storage.T301.Level
    eu: m
  - id: irr.flow
    label: irrigation.flow
    connection: irr
    unit: 1
    reg: 1
    eu: L/min
pairs:
  - id: g1
    label: Cold room 1 temperature
    source: cr1.temp
    published: cr1.temp.mq
    via: "Line-A edge gateway · Modbus RTU over TCP → Sparkplug B"
    tolerance: 0.1
  - id: g2
    label: Cold room 3 temperature
    source: cr3.temp
    published: cr3.temp.mq
    via: "Line-A edge gateway · Modbus RTU over TCP → Sparkplug B"
    tolerance: 0.1
  - id: g3
    label: Cold room 2 energy
    source: cr2.energy
    published: cr2.energy.mq
    via: "Line-A edge gateway · Modbus RTU over TCP → Sparkplug B"
    tolerance: 0.5
  - id: g4
    label: Antechamber temperature
    source: ante.temp
    published: ante.temp.mq
    via: "Line-A edge gateway · Modbus RTU over TCP → Sparkplug B"
    tolerance: 0.1
  - id: g5
    label: Pump P-101 speed
    source: p101.speed
    published: p101.speed.mq
    via: "SCADA MQTT bridge · OPC UA subscription → JSON every 1 s"
    tolerance: 2
)";
  return text;
}

ProjectDoc builtin_demo_project() {
  auto project = parse_project_text(builtin_demo_text());
  // The text is compiled in, so a failure here comes from the program and not from a user's file;
  // it ends in a panic instead of an error for the caller.
  if (!project) korv::panic("the built-in demo project does not read: " + project.error().render());
  ProjectDoc doc;
  doc.project = std::move(*project);
  // With no path set, project_display_name falls back to this name, which the save dialog then
  // proposes.
  doc.file_name = "plant-floor.korv.yaml";
  return doc;
}

}  // namespace korvel
