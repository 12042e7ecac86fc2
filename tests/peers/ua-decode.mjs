// node ua-decode.mjs [FILE]
//   Reads OPC UA Binary Variants, one per line in hex (from FILE or standard input), and prints
//   node-opcua's decoding of each as one JSON line: {"ok":true,"text":...,"consumed":n} with the
//   value in the canonical text of ua-encode.mjs, or {"ok":false,"error":...}.
// node ua-decode.mjs --call-request [FILE]
//   Each hex line is a MethodsToCall array (an Int32 count, then CallMethodRequests); prints one
//   JSON line per line: {"ok":true,"calls":[{"object","method","inputs":[...]}],"consumed":n}
//   with the NodeIds in node-opcua's text and the inputs in the canonical text of ua-encode.mjs.
// node ua-decode.mjs --status-codes
//   Prints node-opcua's StatusCode list as JSON: [{"name","value","description"}, ...].
import { createRequire } from "module";
import fs from "fs";
import { variantText } from "./ua-encode.mjs";

const require = createRequire(import.meta.url);
const { Variant } = require("node-opcua-variant");
const { BinaryStream } = require("node-opcua-binary-stream");
const { StatusCodes } = require("node-opcua-status-code");
const { CallMethodRequest } = require("node-opcua-types");

function hexLines(file) {
  return fs.readFileSync(file || 0, "utf8").split("\n").filter((line) => line.trim());
}

function decodeCallRequests(line) {
  const stream = new BinaryStream(Buffer.from(line.trim(), "hex"));
  const count = stream.readUInt32() | 0;
  const calls = [];
  for (let i = 0; i < count; i++) {
    const r = new CallMethodRequest();
    r.decode(stream);
    calls.push({
      object: r.objectId.toString(),
      method: r.methodId.toString(),
      inputs: (r.inputArguments || []).map((v) => variantText(v)),
    });
  }
  return { ok: true, calls, consumed: stream.length };
}

const args = process.argv.slice(2);
if (args[0] === "--status-codes") {
  const list = [];
  for (const key of Object.keys(StatusCodes)) {
    const s = StatusCodes[key];
    if (s && typeof s === "object" && typeof s.value === "number" && s.name === key)
      list.push({ name: s.name, value: s.value, description: s.description });
  }
  process.stdout.write(JSON.stringify(list) + "\n");
} else if (args[0] === "--call-request") {
  let out = "";
  for (const line of hexLines(args[1])) {
    try {
      out += JSON.stringify(decodeCallRequests(line)) + "\n";
    } catch (e) {
      out += JSON.stringify({ ok: false, error: String(e && e.message ? e.message : e) }) + "\n";
    }
  }
  process.stdout.write(out);
} else {
  const input = fs.readFileSync(args[0] || 0, "utf8");
  let out = "";
  for (const line of input.split("\n")) {
    if (!line.trim()) continue;
    try {
      const bytes = Buffer.from(line.trim(), "hex");
      const stream = new BinaryStream(bytes);
      const v = new Variant();
      v.decode(stream);
      out += JSON.stringify({ ok: true, text: variantText(v), consumed: stream.length }) + "\n";
    } catch (e) {
      out += JSON.stringify({ ok: false, error: String(e && e.message ? e.message : e) }) + "\n";
    }
  }
  process.stdout.write(out);
}
