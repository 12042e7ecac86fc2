// node mqtt_packet_bench.js FILE SECONDS
//   Times mqtt-packet's MQTT 5.0 parser on the recorded byte stream in FILE (broker to client,
//   packet after packet). The stream is fed again and again in 1 MiB slices, as a socket would
//   hand it over, until SECONDS have passed. Prints one JSON line:
//   {"packets": n, "passes": p, "per_pass": k, "errors": e, "seconds": s, "per_second": r}.
"use strict";
const fs = require("fs");
const mqtt = require("mqtt-packet");

const [file, secondsArg] = process.argv.slice(2);
const stream = fs.readFileSync(file);
const budget = Number(secondsArg || 2);
const slice = 1 << 20;

let packets = 0;
let errors = 0;
let passes = 0;
let perPass = 0;

const limit = BigInt(Math.round(budget * 1e9));
const start = process.hrtime.bigint();
let elapsed = 0n;
while (elapsed < limit) {
  // A fresh parser per pass, so a cut-off packet at the end of a pass never joins the next one.
  const parser = mqtt.parser({ protocolVersion: 5 });
  let count = 0;
  parser.on("packet", () => { ++count; });
  parser.on("error", () => { ++errors; });
  let pos = 0;
  while (pos < stream.length) {
    parser.parse(stream.subarray(pos, Math.min(pos + slice, stream.length)));
    pos += slice;
    elapsed = process.hrtime.bigint() - start;
    if (elapsed >= limit) break;
  }
  packets += count;
  if (pos >= stream.length) {
    ++passes;
    perPass = count;
  }
}
const seconds = Number(elapsed) / 1e9;
process.stdout.write(JSON.stringify({ packets, passes, per_pass: perPass, errors, seconds, per_second: packets / seconds }) + "\n");
