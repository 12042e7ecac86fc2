// node ua-sim-bench.mjs URL MODE SECONDS
//
// One node-opcua client process loading the simulator (or its reference) over SecurityPolicy None:
// - read: 4 Reads of the 26 plant values kept in flight; prints "reads R seconds T";
// - history: 2 raw history reads of 600 values of Storage.T301.Level kept in flight; prints
//   "history R seconds T failures F";
// - subscribe: one 250 ms subscription of the 26 values at 50 ms sampling; prints
//   "notifications R seconds T", counted after the initial values.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";
import { VARIABLES } from "./ua-sim-plant.mjs";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, AttributeIds, ClientSubscription, ClientMonitoredItemGroup, TimestampsToReturn,
  HistoryReadRequest, ReadRawModifiedDetails, StatusCodes,
} = require("node-opcua");

const [url, mode, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText);
if (!url || !["read", "history", "subscribe"].includes(mode) || !(seconds > 0)) {
  console.error("usage: node ua-sim-bench.mjs URL read|history|subscribe SECONDS");
  process.exit(2);
}
if (!/^opc\.tcp:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+/.test(url)) {
  console.error("ua-sim-bench: only loopback servers");
  process.exit(2);
}
const pki = fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-sim-bench-"));
const client = OPCUAClient.create({
  clientCertificateManager: new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true }),
  endpointMustExist: false, connectionStrategy: { maxRetry: 3, initialDelay: 100, maxDelay: 500 },
});
await client.connect(url);
const session = await client.createSession();
const values = VARIABLES.map(([name]) => ({ nodeId: `ns=2;s=${name}`, attributeId: AttributeIds.Value }));
const finish = async (line, failed) => {
  console.log(line);
  await session.close().catch(() => {});
  await client.disconnect().catch(() => {});
  fs.rmSync(pki, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
};

if (mode === "subscribe") {
  const subscription = ClientSubscription.create(session, {
    requestedPublishingInterval: 250, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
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
  const group = ClientMonitoredItemGroup.create(subscription, values,
                                                { samplingInterval: 50, queueSize: 10, discardOldest: true },
                                                TimestampsToReturn.Both);
  await new Promise((resolve, reject) => {
    group.once("initialized", resolve);
    group.once("err", (m) => reject(new Error(String(m))));
  });
  await new Promise((resolve) => setTimeout(resolve, 600));
  counting = true;
  const s0 = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  counting = false;
  const took = Number(process.hrtime.bigint() - s0) / 1e9;
  await subscription.terminate().catch(() => {});
  await finish(`notifications ${notifications} seconds ${took.toFixed(3)}`, notifications === 0);
}

const inflight = mode === "read" ? 4 : 2;
const historyRequest = () => {
  const end = Math.floor(Date.now() / 1000) * 1000 - 100000;
  return new HistoryReadRequest({
    historyReadDetails: new ReadRawModifiedDetails({
      isReadModified: false, startTime: new Date(end - 600000), endTime: new Date(end), numValuesPerNode: 600,
      returnBounds: false,
    }),
    timestampsToReturn: TimestampsToReturn.Source, releaseContinuationPoints: false,
    nodesToRead: [{ nodeId: "ns=2;s=Storage.T301.Level" }],
  });
};
const historyRead = () => new Promise((resolve, reject) =>
  session.performMessageTransaction(historyRequest(), (err, response) => (err ? reject(err) : resolve(response))));
const once = async () => {
  if (mode === "read") return (await session.read(values)).length === values.length;
  const r = await historyRead();
  const result = r.results?.[0];
  return result && result.statusCode.isGood() && (result.historyData?.dataValues?.length ?? 0) >= 590;
};
if (!(await once())) await finish(`${mode === "read" ? "reads" : "history"} 0 seconds 0 failures 1`, true);

const t0 = process.hrtime.bigint();
const until = t0 + BigInt(Math.round(seconds * 1e9));
let done = 0;
let failures = 0;
async function worker() {
  while (process.hrtime.bigint() < until) {
    try {
      if (await once()) ++done;
      else ++failures;
    } catch {
      ++failures;
    }
  }
}
await Promise.all(Array.from({ length: inflight }, worker));
const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
await finish(`${mode === "read" ? "reads" : "history"} ${done} seconds ${elapsed.toFixed(3)} failures ${failures}`,
             failures > 0);
