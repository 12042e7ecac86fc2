// node ua-read-bench.mjs --url URL --nodes N --seconds S [--policy NAME --mode MODE] [--server-pid PID]
//                       [--warmup S]
//
// node-opcua's own client against the benchmark server: one session over the given security
// policy and mode (default None/None; a secured one with the client's own certificate, made in
// its PKI folder), Reads of N variables (ns=2;s=Var0 ...) with one request in flight for S seconds after the
// session is up. Prints "reads R seconds T cpu_us C server_cpu_us S" (C: this process's CPU time
// while reading; S: that of the server process --server-pid names, read from its /proc stat file,
// 0 without it).
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const { OPCUAClient, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, AttributeIds } = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const url = option("--url", "");
const nodes = Number(option("--nodes", "1"));
const seconds = Number(option("--seconds", "2"));
const policy = option("--policy", "None");
const mode = option("--mode", "None");
const serverPid = Number(option("--server-pid", "0"));
const warmup = Number(option("--warmup", "0"));
// User and system time of a process in microseconds, from /proc/PID/stat (clock ticks of 10 ms).
function processCpuUs(pid) {
  if (!pid) return 0;
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 1e6 / 100;
}
if (!(policy in SecurityPolicy) || !(mode in MessageSecurityMode)) {
  console.error(`ua-read-bench: unknown policy ${policy} or mode ${mode}`);
  process.exit(2);
}
if (!url) {
  console.error("ua-read-bench: --url is required");
  process.exit(2);
}

// Its own PKI folder, removed at the end, so that nothing lands in the user's home.
const pki = fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-bench-"));
const clientCertificateManager = new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true });
const client = OPCUAClient.create({
  clientCertificateManager,
  certificateFile: path.join(pki, "own", "certs", "client_certificate.pem"),
  privateKeyFile: path.join(pki, "own", "private", "private_key.pem"),
  endpointMustExist: false,
  securityMode: MessageSecurityMode[mode],
  securityPolicy: SecurityPolicy[policy],
  connectionStrategy: { maxRetry: 0 },
});
await client.connect(url);
const session = await client.createSession();
const toRead = [];
for (let i = 0; i < nodes; ++i) toRead.push({ nodeId: `ns=2;s=Var${i % 100}`, attributeId: AttributeIds.Value });

// Warm up: one Read, and more for --warmup seconds, before the measured ones.
await session.read(toRead);
for (const end = process.hrtime.bigint() + BigInt(Math.round(warmup * 1e9)); process.hrtime.bigint() < end;)
  await session.read(toRead);
const server0 = processCpuUs(serverPid);
const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
const until = t0 + BigInt(Math.round(seconds * 1e9));
let reads = 0;
while (process.hrtime.bigint() < until) {
  await session.read(toRead);
  ++reads;
}
const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
const cpu = process.cpuUsage(cpu0);
const serverCpu = processCpuUs(serverPid) - server0;
console.log(`reads ${reads} seconds ${elapsed.toFixed(3)} cpu_us ${cpu.user + cpu.system} server_cpu_us ${serverCpu}`);
await session.close();
await client.disconnect();
fs.rmSync(pki, { recursive: true, force: true });
process.exit(0);
