#!/usr/bin/env node
// Test peer around npm sparkplug-payload.
//   node sparkplug_table.js encode        prints {"hex": ...}: one payload with every scalar datatype,
//                                         DataSet, Templates, null metrics, an alias, seq 255 and bdSeq
//   node sparkplug_table.js decode FILE   FILE holds ["hex", ...]; prints the decoded payloads as JSON
//                                         (64-bit numbers and special floats as strings, bytes as hex)
'use strict'
const fs = require('fs')
const Long = require('long')
const sparkplug = require('sparkplug-payload').get('spBv1.0')

function table () {
  return {
    timestamp: 1700000000000,
    seq: 255,
    metrics: [
      { name: 'bdSeq', type: 'Int64', value: 3 },
      { name: 'i8', type: 'Int8', value: -1 },
      { name: 'i16', type: 'Int16', value: -300 },
      { name: 'i32', type: 'Int32', value: -5 },
      { name: 'i64', type: 'Int64', value: Long.fromNumber(-7) },
      { name: 'u8', type: 'UInt8', value: 200 },
      { name: 'u16', type: 'UInt16', value: 60000 },
      { name: 'u32', type: 'UInt32', value: 4000000000 },
      { name: 'u64', type: 'UInt64', value: Long.fromString('18446744073709551615', true) },
      { name: 'f', type: 'Float', value: 1.5 },
      { name: 'fnan', type: 'Float', value: NaN },
      { name: 'fneg0', type: 'Float', value: -0 },
      { name: 'd', type: 'Double', value: 0.1 },
      { name: 'dnan', type: 'Double', value: NaN },
      { name: 'dneg0', type: 'Double', value: -0 },
      { name: 'b', type: 'Boolean', value: true },
      { name: 's', type: 'String', value: 'h\u00e9llo' },
      { name: 'dt', type: 'DateTime', value: 1700000000123 },
      { name: 'by', type: 'Bytes', value: Buffer.from([1, 2, 3]) },
      { name: 'ds', type: 'DataSet', value: { numOfColumns: 2, columns: ['a', 'b'], types: ['Int32', 'String'], rows: [[1, 'x'], [-2, 'y']] } },
      { name: 'tdef', type: 'Template', value: { version: 'v1', isDefinition: true, metrics: [{ name: 'speed', type: 'Int32', value: 0 }],
        parameters: [{ name: 'max', type: 'Int32', value: 100 }] } },
      { name: 'tinst', type: 'Template', value: { templateRef: 'tdef', isDefinition: false, metrics: [{ name: 'speed', type: 'Int32', value: 7 }],
        parameters: [{ name: 'max', type: 'Int32', value: -1 }] } },
      { name: 'nul', type: 'Int32', value: null },
      { alias: 5, type: 'Int32', value: 9, isHistorical: true, isTransient: true, timestamp: 1 }
    ]
  }
}

function normalise (value) {
  if (value === null || value === undefined) return value
  if (Long.isLong(value)) return value.toString()
  if (Buffer.isBuffer(value) || value instanceof Uint8Array) return { hex: Buffer.from(value).toString('hex') }
  if (typeof value === 'number') {
    if (Number.isNaN(value)) return 'NaN'
    if (Object.is(value, -0)) return '-0'
    if (!Number.isFinite(value)) return String(value)
    return value
  }
  if (Array.isArray(value)) return value.map(normalise)
  if (typeof value === 'object') {
    const out = {}
    for (const [k, v] of Object.entries(value)) out[k] = normalise(v)
    return out
  }
  return value
}

const mode = process.argv[2]
if (mode === 'encode') {
  process.stdout.write(JSON.stringify({ hex: Buffer.from(sparkplug.encodePayload(table())).toString('hex') }))
} else if (mode === 'decode') {
  const items = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'))
  process.stdout.write(JSON.stringify(items.map(h => normalise(sparkplug.decodePayload(Buffer.from(h, 'hex'))))))
} else {
  process.stderr.write('usage: sparkplug_table.js encode | decode FILE\n')
  process.exit(2)
}
