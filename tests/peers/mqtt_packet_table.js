#!/usr/bin/env node
// Test peer around npm mqtt-packet.
//   node mqtt_packet_table.js generate         prints a JSON table [{name, version, hex}] of every
//                                              packet type in MQTT 3.1.1 and 5.0, with every property
//   node mqtt_packet_table.js parse FILE       FILE holds [{version, hex}]; prints the parsed packets
//                                              as JSON (Buffers as hex strings)
'use strict'
const fs = require('fs')
const mqtt = require('mqtt-packet')

const user = { region: 'north', multi: ['a', 'b'] }
const will5 = {
  topic: 'will/topic', payload: Buffer.from('gone'), qos: 1, retain: true,
  properties: {
    willDelayInterval: 30, payloadFormatIndicator: true, messageExpiryInterval: 600, contentType: 'text/plain',
    responseTopic: 'reply/here', correlationData: Buffer.from([1, 2, 3]), userProperties: { w: 'x' }
  }
}

function table () {
  const t = []
  const add = (name, version, packet) => {
    const opts = { protocolVersion: version }
    t.push({ name, version, hex: mqtt.generate(packet, opts).toString('hex') })
  }
  // 3.1.1
  add('connect', 4, { cmd: 'connect', protocolId: 'MQTT', protocolVersion: 4, clean: true, keepalive: 60, clientId: 'c311',
    will: { topic: 'w/t', payload: Buffer.from('bye'), qos: 2, retain: false }, username: 'u', password: Buffer.from('secret') })
  add('connect-min', 4, { cmd: 'connect', protocolId: 'MQTT', protocolVersion: 4, clean: true, keepalive: 0, clientId: '' })
  add('connack', 4, { cmd: 'connack', sessionPresent: true, returnCode: 5 })
  add('publish-q0', 4, { cmd: 'publish', topic: 'a/b', payload: Buffer.from('hello'), qos: 0, dup: false, retain: true })
  add('publish-q2', 4, { cmd: 'publish', topic: 'a/b', payload: Buffer.alloc(300, 7), qos: 2, dup: true, retain: false, messageId: 65535 })
  for (const cmd of ['puback', 'pubrec', 'pubrel', 'pubcomp']) add(cmd, 4, { cmd, messageId: 42 })
  add('subscribe', 4, { cmd: 'subscribe', messageId: 7, subscriptions: [{ topic: 'a/+', qos: 1 }, { topic: '#', qos: 2 }, { topic: 'x', qos: 0 }] })
  add('suback', 4, { cmd: 'suback', messageId: 7, granted: [0, 1, 2, 128] })
  add('unsubscribe', 4, { cmd: 'unsubscribe', messageId: 8, unsubscriptions: ['a/+', 'b'] })
  add('unsuback', 4, { cmd: 'unsuback', messageId: 8 })
  add('pingreq', 4, { cmd: 'pingreq' })
  add('pingresp', 4, { cmd: 'pingresp' })
  add('disconnect', 4, { cmd: 'disconnect' })
  // 5.0
  add('connect', 5, { cmd: 'connect', protocolId: 'MQTT', protocolVersion: 5, clean: true, keepalive: 30, clientId: 'c5',
    will: will5, username: 'user', password: Buffer.from('pw'),
    properties: { sessionExpiryInterval: 60, receiveMaximum: 20, maximumPacketSize: 1048576, topicAliasMaximum: 10,
      requestResponseInformation: true, requestProblemInformation: false, userProperties: user,
      authenticationMethod: 'SCRAM', authenticationData: Buffer.from([9, 8]) } })
  add('connack', 5, { cmd: 'connack', sessionPresent: false, reasonCode: 0,
    properties: { sessionExpiryInterval: 4294967295, receiveMaximum: 100, maximumQoS: 1, retainAvailable: true,
      maximumPacketSize: 268435455, assignedClientIdentifier: 'auto-1', topicAliasMaximum: 5, reasonString: 'ok',
      userProperties: user, wildcardSubscriptionAvailable: true, subscriptionIdentifiersAvailable: false,
      sharedSubscriptionAvailable: true, serverKeepAlive: 45, responseInformation: 'resp/', serverReference: 'other:1883',
      authenticationMethod: 'SCRAM', authenticationData: Buffer.from([1]) } })
  add('publish', 5, { cmd: 'publish', topic: 'sensors/t', payload: Buffer.from('{"v":1}'), qos: 1, dup: false, retain: false, messageId: 3,
    properties: { payloadFormatIndicator: true, messageExpiryInterval: 120, topicAlias: 4, responseTopic: 'r/t',
      correlationData: Buffer.from('corr'), userProperties: user, subscriptionIdentifier: [5, 268435455], contentType: 'application/json' } })
  add('publish-alias', 5, { cmd: 'publish', topic: '', payload: Buffer.from('x'), qos: 0, dup: false, retain: false, properties: { topicAlias: 4 } })
  for (const cmd of ['puback', 'pubrec', 'pubrel', 'pubcomp']) {
    add(cmd, 5, { cmd, messageId: 42, reasonCode: cmd === 'pubrel' ? 146 : 16, properties: { reasonString: 'why', userProperties: { k: 'v' } } })
    add(cmd + '-short', 5, { cmd, messageId: 43, reasonCode: 0 })
  }
  add('subscribe', 5, { cmd: 'subscribe', messageId: 9, properties: { subscriptionIdentifier: 1234, userProperties: { s: '1' } },
    subscriptions: [{ topic: 'a/+', qos: 2, nl: true, rap: true, rh: 2 }, { topic: '$share/g/b/#', qos: 0, nl: false, rap: false, rh: 1 }] })
  add('suback', 5, { cmd: 'suback', messageId: 9, granted: [2, 0, 0x8f], properties: { reasonString: 'partly', userProperties: { a: 'b' } } })
  add('unsubscribe', 5, { cmd: 'unsubscribe', messageId: 10, unsubscriptions: ['a/+'], properties: { userProperties: { u: 'v' } } })
  add('unsuback', 5, { cmd: 'unsuback', messageId: 10, granted: [0, 17], properties: { reasonString: 'done', userProperties: { u: 'v' } } })
  add('pingreq', 5, { cmd: 'pingreq' })
  add('pingresp', 5, { cmd: 'pingresp' })
  add('disconnect', 5, { cmd: 'disconnect', reasonCode: 0x8e,
    properties: { sessionExpiryInterval: 0, reasonString: 'taken over', userProperties: { d: 'e' }, serverReference: 'elsewhere' } })
  add('disconnect-short', 5, { cmd: 'disconnect', reasonCode: 0 })
  add('auth', 5, { cmd: 'auth', reasonCode: 0x18,
    properties: { authenticationMethod: 'SCRAM', authenticationData: Buffer.from([4, 5]), reasonString: 'more', userProperties: { a: '1' } } })
  return t
}

function normalise (value) {
  if (Buffer.isBuffer(value)) return { hex: value.toString('hex') }
  if (Array.isArray(value)) return value.map(normalise)
  if (value && typeof value === 'object') {
    const out = {}
    for (const [k, v] of Object.entries(value)) out[k] = normalise(v)
    return out
  }
  return value
}

function parse (file) {
  const items = JSON.parse(fs.readFileSync(file, 'utf8'))
  const out = []
  for (const item of items) {
    const parser = mqtt.parser({ protocolVersion: item.version })
    const packets = []
    let error = null
    parser.on('packet', p => packets.push(p))
    parser.on('error', e => { error = String(e.message || e) })
    parser.parse(Buffer.from(item.hex, 'hex'))
    if (error || packets.length !== 1) {
      out.push({ error: error || `${packets.length} packets` })
      continue
    }
    const p = packets[0]
    delete p.length
    out.push(normalise(p))
  }
  process.stdout.write(JSON.stringify(out))
}

const mode = process.argv[2]
if (mode === 'generate') process.stdout.write(JSON.stringify(table()))
else if (mode === 'parse') parse(process.argv[3])
else { process.stderr.write('usage: mqtt_packet_table.js generate | parse FILE\n'); process.exit(2) }
