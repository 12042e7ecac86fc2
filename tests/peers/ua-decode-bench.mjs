// node ua-decode-bench.mjs FILE [REPEAT]
//   Times node-opcua decoding the OPC UA chunks in FILE (one final MSG chunk per line, in hex):
//   the TypeId, then the body as the type it names. Prints one JSON line:
//   {"chunks": n, "seconds": s, "per_second": r}.
import { createRequire } from "module";
import fs from "fs";

const require = createRequire(import.meta.url);
const t = require("node-opcua-types");
const { BinaryStream } = require("node-opcua-binary-stream");
const { decodeNodeId } = require("node-opcua-basic-types");

const byId = new Map();
for (const key of Object.keys(t)) {
  const cls = t[key];
  const enc = cls && cls.schema && cls.schema.encodingDefaultBinary;
  if (enc && enc.namespace === 0 && typeof enc.value === "number") byId.set(enc.value, cls);
}

const [file, repeatArg] = process.argv.slice(2);
const chunks = fs.readFileSync(file, "utf8").split("\n").filter((l) => l.trim()).map((l) => Buffer.from(l.trim(), "hex"));
const repeat = Number(repeatArg || 1);
let decoded = 0;
const start = process.hrtime.bigint();
for (let r = 0; r < repeat; ++r) {
  for (const c of chunks) {
    const s = new BinaryStream(c);
    s.length = 24;
    const id = decodeNodeId(s);
    const Cls = byId.get(id.value);
    if (!Cls) continue;
    const obj = new Cls();
    obj.decode(s);
    ++decoded;
  }
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(JSON.stringify({ chunks: decoded, seconds, per_second: decoded / seconds }) + "\n");
