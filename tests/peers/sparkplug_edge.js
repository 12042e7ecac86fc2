#!/usr/bin/env node
// A live Sparkplug B edge node for tests, on MQTT.js and sparkplug-payload.
//   node sparkplug_edge.js --port P [--group G] [--node N] [--device D] [--gap-at S] [--gap K]
// Connects to 127.0.0.1:P with the NDEATH will (bdSeq 0), then publishes NBIRTH (bdSeq 0,
// seq 0), DBIRTH, NDATA and DDATA by alias, and more data every 200 ms. When the next seq
// would be S it skips K values. Prints "ready" once the births and the first data are out.
// Ends on SIGTERM; SIGKILL leaves the will to the broker.
'use strict'
const mqtt = require('mqtt')
const Long = require('long')
const sparkplug = require('sparkplug-payload').get('spBv1.0')

const args = { group: 'g1', node: 'edge1', device: 'dev1', port: 1883, 'gap-at': -1, gap: 0 }
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1]
const port = Number(args.port)
const gapAt = Number(args['gap-at'])
const gap = Number(args.gap)
const base = `spBv1.0/${args.group}`
const bdSeq = 0
let seq = 0
let tick = 0

function nextSeq () {
  if (seq === gapAt) seq = (seq + gap) % 256
  const s = seq
  seq = (seq + 1) % 256
  return s
}

function encode (metrics, withSeq = true) {
  const p = { timestamp: Date.now(), metrics }
  if (withSeq) p.seq = nextSeq()
  return Buffer.from(sparkplug.encodePayload(p))
}

const will = encode([{ name: 'bdSeq', type: 'Int64', value: Long.fromNumber(bdSeq) }], false)
const client = mqtt.connect(`mqtt://127.0.0.1:${port}`, {
  clientId: `${args.node}-edge`,
  clean: true,
  reconnectPeriod: 0,
  will: { topic: `${base}/NDEATH/${args.node}`, payload: will, qos: 1, retain: false }
})

function publish (topic, payload) {
  return new Promise((resolve, reject) => client.publish(topic, payload, { qos: 0 }, e => (e ? reject(e) : resolve())))
}

async function data () {
  tick += 1
  await publish(`${base}/NDATA/${args.node}`, encode([{ alias: 1, type: 'Double', value: 20 + tick }]))
  await publish(`${base}/DDATA/${args.node}/${args.device}`,
    encode([{ alias: 10, type: 'Float', value: tick / 4 }, { alias: 11, type: 'Int32', value: tick }]))
}

client.on('connect', async () => {
  await publish(`${base}/NBIRTH/${args.node}`, encode([
    { name: 'bdSeq', type: 'Int64', value: Long.fromNumber(bdSeq) },
    { name: 'Node Control/Rebirth', type: 'Boolean', value: false },
    { name: 'Temperature', alias: 1, type: 'Double', value: 20 }
  ]))
  await publish(`${base}/DBIRTH/${args.node}/${args.device}`, encode([
    { name: 'Pressure', alias: 10, type: 'Float', value: 0 },
    { name: 'Count', alias: 11, type: 'Int32', value: 0 }
  ]))
  await data()
  process.stdout.write('ready\n')
  setInterval(() => { data().catch(() => process.exit(1)) }, 200)
})
client.on('error', e => {
  process.stderr.write(`sparkplug_edge: ${e.message}\n`)
  process.exit(1)
})
process.on('SIGTERM', () => { client.end(true, () => process.exit(0)) })
