// node ua-server-bench.mjs --url URL [--nodes N] [--inflight K] [--seconds S]
// node ua-server-bench.mjs --url URL --subscribe [--nodes N] [--sampling MS] [--publishing MS] [--seconds S]
//
// One node-opcua client process loading an OPC UA server with Reads: one session over
// SecurityPolicy None, K ReadRequests of N variables (ns=2;s=Var0 ...) kept in flight for S
// seconds after the session is up. Prints "reads R seconds T" (R complete Reads).
// With --subscribe it loads the server with a subscription instead: one subscription of the
// publishing interval watching the N variables at the sampling interval; the data change
// notifications received over S seconds, counted once every item is made, are printed as
// "notifications R seconds T".
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, AttributeIds, ClientSubscription, ClientMonitoredItemGroup, TimestampsToReturn,
} = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const url = option("--url", "");
const nodes = Number(option("--nodes", "100"));
const inflight = Number(option("--inflight", "4"));
const seconds = Number(option("--seconds", "10"));
const subscribe = process.argv.includes("--subscribe");
const sampling = Number(option("--sampling", "100"));
const publishing = Number(option("--publishing", "100"));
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

if (subscribe) {
  const subscription = ClientSubscription.create(session, {
    requestedPublishingInterval: publishing, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
    maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 1,
  });
  await new Promise((resolve, reject) => {
    subscription.once("started", resolve);
    subscription.once("internal_error", reject);
  });
  let counting = false;
  let notifications = 0;
  subscription.on("raw_notification", (message) => {
    if (!counting) return;
    for (const n of message.notificationData ?? []) if (n?.monitoredItems) notifications += n.monitoredItems.length;
  });
  const group = ClientMonitoredItemGroup.create(subscription, toRead,
                                                { samplingInterval: sampling, queueSize: 1, discardOldest: true },
                                                TimestampsToReturn.Both);
  await new Promise((resolve, reject) => {
    group.once("initialized", resolve);
    group.once("err", (m) => reject(new Error(String(m))));
  });
  await new Promise((resolve) => setTimeout(resolve, 2 * publishing));  // past the initial values
  counting = true;
  const s0 = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  counting = false;
  const took = Number(process.hrtime.bigint() - s0) / 1e9;
  console.log(`notifications ${notifications} seconds ${took.toFixed(3)}`);
  await subscription.terminate().catch(() => {});
  await session.close();
  await client.disconnect();
  fs.rmSync(pki, { recursive: true, force: true });
  process.exit(0);
}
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
