// node mqtt_packet_bench.js FILE SECONDS
//   Times mqtt-packet's MQTT 5.0 parser on the recorded byte stream in FILE (broker to client,
//   packet after packet). Each pass hands a fresh parser the whole stream in one piece, as the
//   Korvel side gets it: the parser then slices every payload out of that one buffer without a
//   copy, its fastest case. One short pass before the clock starts lets the JIT compile the
//   parser. Passes repeat until SECONDS have passed. Prints one JSON line:
//   {"packets": n, "passes": p, "per_pass": k, "errors": e, "seconds": s, "per_second": r}.
"use strict";
const fs = require("fs");
const mqtt = require("mqtt-packet");

const [file, secondsArg] = process.argv.slice(2);
const stream = fs.readFileSync(file);
const budget = Number(secondsArg || 2);

let errors = 0;

// Parses `bytes` with a fresh parser and returns how many packets it gave.
function pass(bytes) {
  const parser = mqtt.parser({ protocolVersion: 5 });
  let count = 0;
  parser.on("packet", () => { ++count; });
  parser.on("error", () => { ++errors; });
  parser.parse(bytes);
  return count;
}

// Warm-up, untimed: the first 4 MiB (a cut-off packet at its end is dropped with the parser).
pass(stream.subarray(0, Math.min(stream.length, 4 << 20)));
errors = 0;

let packets = 0;
let passes = 0;
let perPass = 0;
const limit = BigInt(Math.round(budget * 1e9));
const start = process.hrtime.bigint();
let elapsed = 0n;
while (elapsed < limit) {
  perPass = pass(stream);
  packets += perPass;
  ++passes;
  elapsed = process.hrtime.bigint() - start;
}
const seconds = Number(elapsed) / 1e9;
process.stdout.write(JSON.stringify({ packets, passes, per_pass: perPass, errors, seconds, per_second: packets / seconds }) + "\n");
