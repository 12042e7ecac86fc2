#!/usr/bin/env node
// Test peer around npm sparkplug-payload: writes one Sparkplug B payload file per message type
// of a small edge node ("Temperature" alias 1, "Running" alias 2) and its device ("Pressure"
// alias 10, "Count" alias 11), for tests that replay them.
//   node sparkplug_payloads.js DIR   writes DIR/nbirth.bin, dbirth.bin, ndata.bin, ddata.bin,
//                                    ddeath.bin, ndeath.bin and dcmd.bin; prints their names
//   node sparkplug_payloads.js DIR cells   writes the payloads the value-cell tests show instead:
//                                    cells_ndeath.bin (bdSeq 7), cells_ddeath.bin (no metrics,
//                                    no seq), cells_five.bin (five metrics), cells_null.bin
//                                    (is_null), cells_string.bin (the String "on")
//   node sparkplug_payloads.js DIR topics  writes the payloads of the topics page tests: pump
//                                    files of an edge node whose device "pump-1" declares
//                                    "temp_room" as alias 1 (Float), its DDATA by alias with the
//                                    metric read 35 ms before the payload, its DDEATH, and a DCMD
//                                    "setpoint" -18 (Float)
//   node sparkplug_payloads.js DIR explorer  writes the explorer test's files: the same edge node
//                                    and device with DDATA seq 2, 3 and 4 (temp_room 21.75, 22
//                                    and 22.25), a DDEATH at seq 8 (three messages lost), the
//                                    NDEATH of bdSeq 0 and the DCMD "setpoint" -18 (Float)
//   node sparkplug_payloads.js DIR bench   writes the Sparkplug page's run: edge node "edge1"
//                                    (bdSeq 3) and device "pump-1" with "temp_room" alias 1
//                                    (Float), "Inputs/Run Hours" alias 2 (UInt32) and "table" (a
//                                    DataSet of a Int32 and b String, two rows); DDATA by alias
//                                    at seq 2, 3, 4 and 8, each metric read 35 ms before its
//                                    payload; a second birth at seq 253 and 254 with DDATA at 255
//                                    and 0; DDEATH; NDEATH bdSeq 3; a DCMD "setpoint" -18 (Float)
//   node sparkplug_payloads.js DIR commands  writes the births of an edge node whose device
//                                    declares "flow" (Double 12.5) and "total" (UInt64
//                                    18446744073709551615), for the metric command tests
'use strict'
const fs = require('fs')
const path = require('path')
const Long = require('long')
const sparkplug = require('sparkplug-payload').get('spBv1.0')

const t = 1700000000000
const payloads = {
  nbirth: {
    timestamp: t,
    seq: 0,
    metrics: [
      { name: 'bdSeq', type: 'Int64', value: Long.fromNumber(0) },
      { name: 'Node Control/Rebirth', type: 'Boolean', value: false },
      { name: 'Temperature', alias: 1, type: 'Double', value: 20.5 },
      { name: 'Running', alias: 2, type: 'Boolean', value: true }
    ]
  },
  dbirth: {
    timestamp: t + 1,
    seq: 1,
    metrics: [
      { name: 'Pressure', alias: 10, type: 'Float', value: 1.5 },
      { name: 'Count', alias: 11, type: 'Int32', value: 0 }
    ]
  },
  ndata: { timestamp: t + 2, seq: 2, metrics: [{ alias: 1, type: 'Double', value: 21.5 }] },
  ddata: {
    timestamp: t + 3,
    seq: 3,
    metrics: [
      { alias: 10, type: 'Float', value: 1.25 },
      { alias: 11, type: 'Int32', value: 7 }
    ]
  },
  ddeath: { timestamp: t + 4, seq: 4, metrics: [] },
  ndeath: { timestamp: t + 5, metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(0) }] },
  dcmd: { timestamp: t + 6, metrics: [{ name: 'Count', type: 'Int32', value: 100 }] }
}

const cells = {
  cells_ndeath: { timestamp: t, metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(7) }] },
  cells_ddeath: { timestamp: t, metrics: [] },
  cells_five: {
    timestamp: t,
    seq: 5,
    metrics: [
      { name: 'a', type: 'Int32', value: 1 },
      { name: 'b', type: 'Boolean', value: true },
      { name: 'c', type: 'Double', value: 2.5 },
      { name: 'd', type: 'Int32', value: 4 },
      { name: 'e', type: 'Int32', value: 5 }
    ]
  },
  cells_null: { timestamp: t, seq: 6, metrics: [{ name: 'mode', type: 'String', value: null, isNull: true }] },
  cells_string: { timestamp: t, seq: 7, metrics: [{ name: 'mode', type: 'String', value: 'on' }] }
}

const topics = {
  pump_nbirth: {
    timestamp: t,
    seq: 0,
    metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(0) }]
  },
  pump_dbirth: {
    timestamp: t + 10,
    seq: 1,
    metrics: [{ name: 'temp_room', alias: 1, type: 'Float', value: 21.5 }]
  },
  pump_ddata: {
    timestamp: t + 1000,
    seq: 2,
    metrics: [{ alias: 1, type: 'Float', value: 22.25, timestamp: t + 1000 - 35 }]
  },
  pump_ddeath: { timestamp: t + 2000, seq: 3, metrics: [] },
  pump_dcmd: { timestamp: t + 3000, metrics: [{ name: 'setpoint', type: 'Float', value: -18.0 }] }
}

const explorer = {
  ex_nbirth: topics.pump_nbirth,
  ex_dbirth: topics.pump_dbirth,
  ex_ddata_2: { timestamp: t + 1000, seq: 2, metrics: [{ alias: 1, type: 'Float', value: 21.75 }] },
  ex_ddata_3: { timestamp: t + 1100, seq: 3, metrics: [{ alias: 1, type: 'Float', value: 22.0 }] },
  ex_ddata_4: { timestamp: t + 1200, seq: 4, metrics: [{ alias: 1, type: 'Float', value: 22.25 }] },
  ex_ddeath: { timestamp: t + 2000, seq: 8, metrics: [] },
  ex_ndeath: { timestamp: t + 3000, metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(0) }] },
  ex_dcmd: topics.pump_dcmd
}
const benchData = (seq, value) => ({
  timestamp: t + 1000 * seq,
  seq,
  metrics: [{ alias: 1, type: 'Float', value, timestamp: t + 1000 * seq - 35 }]
})
const benchNbirth = seq => ({
  timestamp: t,
  seq,
  metrics: [
    { name: 'bdSeq', type: 'Int64', value: Long.fromNumber(3) },
    { name: 'Node Control/Rebirth', type: 'Boolean', value: false }
  ]
})
const benchDbirth = seq => ({
  timestamp: t + 10,
  seq,
  metrics: [
    { name: 'temp_room', alias: 1, type: 'Float', value: 21.5 },
    { name: 'Inputs/Run Hours', alias: 2, type: 'UInt32', value: 1200 },
    {
      name: 'table',
      alias: 3,
      type: 'DataSet',
      value: { numOfColumns: 2, columns: ['a', 'b'], types: ['Int32', 'String'], rows: [[1, 'x'], [2, 'y']] }
    }
  ]
})
const bench = {
  bench_nbirth: benchNbirth(0),
  bench_dbirth: benchDbirth(1),
  bench_ddata_2: benchData(2, 22.0),
  bench_ddata_3: benchData(3, 22.125),
  bench_ddata_4: benchData(4, 22.25),
  bench_ddata_8: benchData(8, 22.5),
  bench_nbirth_253: benchNbirth(253),
  bench_dbirth_254: benchDbirth(254),
  bench_ddata_255: benchData(255, 23.0),
  bench_ddata_0: benchData(0, 23.5),
  bench_ddeath: { timestamp: t + 9000, seq: 1, metrics: [] },
  bench_ndeath: { timestamp: t + 9500, metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(3) }] },
  bench_dcmd: { timestamp: t + 9900, metrics: [{ name: 'setpoint', type: 'Float', value: -18.0 }] }
}

const commands = {
  cmd_nbirth: { timestamp: t, seq: 0, metrics: [{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(0) }] },
  cmd_dbirth: {
    timestamp: t + 1,
    seq: 1,
    metrics: [
      { name: 'flow', alias: 1, type: 'Double', value: 12.5 },
      { name: 'total', alias: 2, type: 'UInt64', value: Long.fromString('18446744073709551615', true) }
    ]
  }
}

const dir = process.argv[2]
if (!dir) {
  process.stderr.write('usage: sparkplug_payloads.js DIR\n')
  process.exit(2)
}
fs.mkdirSync(dir, { recursive: true })
const chosen = { cells, topics, explorer, bench, commands }[process.argv[3]] || payloads
for (const [name, p] of Object.entries(chosen)) {
  const file = path.join(dir, name + '.bin')
  fs.writeFileSync(file + '.tmp', Buffer.from(sparkplug.encodePayload(p)))
  fs.renameSync(file + '.tmp', file)
  process.stdout.write(name + '.bin\n')
}
