// node ua-sub-bench.mjs URL ITEMS SAMPLING_MS SECONDS
//
// node-opcua's own client against the notifications benchmark server: one session, one
// ClientSubscription publishing every SAMPLING_MS, one monitored-item group over ns=2;s=Var0 ...
// Var<ITEMS-1> sampled every SAMPLING_MS, each notification's value stored in a Map. Once every
// item has reported, it counts for SECONDS: prints "notifications N seconds T missed M cpu_us C"
// (M: sequence numbers skipped between the messages received; C: this process's CPU time while
// counting).
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, ClientSubscription, ClientMonitoredItemGroup, AttributeIds, TimestampsToReturn } = require("node-opcua");

const [url, itemsText, samplingText, secondsText] = process.argv.slice(2);
const items = Number(itemsText), sampling = Number(samplingText), seconds = Number(secondsText);
if (!url || !(items > 0) || !(sampling >= 0) || !(seconds > 0)) {
  console.error("usage: node ua-sub-bench.mjs URL ITEMS SAMPLING_MS SECONDS");
  process.exit(2);
}
if (!/^opc\.tcp:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+/.test(url)) {
  console.error("ua-sub-bench: only loopback servers");
  process.exit(2);
}

const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
await client.connect(url);
const session = await client.createSession();
const subscription = ClientSubscription.create(session, {
  requestedPublishingInterval: sampling,
  requestedLifetimeCount: 100,
  requestedMaxKeepAliveCount: 10,
  maxNotificationsPerPublish: items > 1000 ? 1000 : 0,
  publishingEnabled: true,
  priority: 0,
});
const values = new Map();
let counting = false, notifications = 0, missed = 0, lastSequence = null;
subscription.on("raw_notification", (message) => {
  const seq = message.sequenceNumber;
  const hasData = message.notificationData && message.notificationData.length > 0;
  if (!hasData) return;
  if (counting && lastSequence !== null && seq > lastSequence + 1) missed += seq - lastSequence - 1;
  lastSequence = seq;
});
const toMonitor = [];
for (let i = 0; i < items; ++i) toMonitor.push({ nodeId: `ns=2;s=Var${i}`, attributeId: AttributeIds.Value });
const group = ClientMonitoredItemGroup.create(subscription, toMonitor,
                                              { samplingInterval: sampling, queueSize: 10, discardOldest: true },
                                              TimestampsToReturn.Both);
group.on("changed", (item, dataValue) => {
  values.set(item.itemToMonitor.nodeId.toString(), dataValue.value.value);
  if (counting) ++notifications;
});
const started = Date.now();
while (values.size < items && Date.now() - started < 30000) await new Promise((r) => setTimeout(r, 50));
const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
counting = true;
await new Promise((r) => setTimeout(r, seconds * 1000));
counting = false;
const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
const cpu = process.cpuUsage(cpu0);
console.log(`notifications ${notifications} seconds ${elapsed.toFixed(3)} missed ${missed} cpu_us ${cpu.user + cpu.system}`);
await subscription.terminate();
await session.close();
await client.disconnect();
