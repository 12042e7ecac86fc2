// node ua-server-bench.mjs --url URL [--nodes N] [--inflight K] [--seconds S]
//
// One node-opcua client process loading an OPC UA server with Reads: one session over
// SecurityPolicy None, K ReadRequests of N variables (ns=2;s=Var0 ...) kept in flight for S
// seconds after the session is up. Prints "reads R seconds T" (R complete Reads).
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const { OPCUAClient, OPCUACertificateManager, AttributeIds } = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const url = option("--url", "");
const nodes = Number(option("--nodes", "100"));
const inflight = Number(option("--inflight", "4"));
const seconds = Number(option("--seconds", "10"));
if (!url) {
  console.error("ua-server-bench: --url is required");
  process.exit(2);
}
const pki = fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-server-bench-"));
const client = OPCUAClient.create({
  clientCertificateManager: new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true }),
  endpointMustExist: false,
  connectionStrategy: { maxRetry: 3, initialDelay: 100, maxDelay: 500 },
});
await client.connect(url);
const session = await client.createSession();
const toRead = [];
for (let i = 0; i < nodes; ++i) toRead.push({ nodeId: `ns=2;s=Var${i}`, attributeId: AttributeIds.Value });
await session.read(toRead);  // warm up

const t0 = process.hrtime.bigint();
const until = t0 + BigInt(Math.round(seconds * 1e9));
let reads = 0;
let failures = 0;
async function worker() {
  while (process.hrtime.bigint() < until) {
    try {
      const values = await session.read(toRead);
      if (values.length === nodes) ++reads;
      else ++failures;
    } catch (e) {
      ++failures;
    }
  }
}
await Promise.all(Array.from({ length: inflight }, worker));
const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
console.log(`reads ${reads} seconds ${elapsed.toFixed(3)} failures ${failures}`);
await session.close();
await client.disconnect();
fs.rmSync(pki, { recursive: true, force: true });
process.exit(failures ? 1 : 0);
