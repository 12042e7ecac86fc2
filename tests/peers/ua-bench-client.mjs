// The parts the node-opcua load clients share: a session over SecurityPolicy None with the
// client's PKI in a fresh folder, a subscription whose data change notifications are counted
// for a while after the initial values, and a fixed number of requests kept in flight.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, ClientSubscription, ClientMonitoredItemGroup, TimestampsToReturn,
} = require("node-opcua");

// Connects and opens a session; close() ends both and removes the PKI folder.
export async function benchSession(url, tool) {
  const pki = fs.mkdtempSync(path.join(os.tmpdir(), `korvel-${tool}-`));
  const client = OPCUAClient.create({
    clientCertificateManager: new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true }),
    endpointMustExist: false,
    connectionStrategy: { maxRetry: 3, initialDelay: 100, maxDelay: 500 },
  });
  await client.connect(url);
  const session = await client.createSession();
  const close = async () => {
    await session.close().catch(() => {});
    await client.disconnect().catch(() => {});
    fs.rmSync(pki, { recursive: true, force: true });
  };
  return { session, close };
}

// One subscription watching `items`; counts the notifications received over `seconds`,
// starting `settle` ms after every item is made. Gives { notifications, took } in seconds.
export async function countNotifications(session, items, { publishing, sampling, queueSize, settle, seconds }) {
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
  const group = ClientMonitoredItemGroup.create(subscription, items,
                                                { samplingInterval: sampling, queueSize, discardOldest: true },
                                                TimestampsToReturn.Both);
  await new Promise((resolve, reject) => {
    group.once("initialized", resolve);
    group.once("err", (m) => reject(new Error(String(m))));
  });
  await new Promise((resolve) => setTimeout(resolve, settle));
  counting = true;
  const s0 = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  counting = false;
  const took = Number(process.hrtime.bigint() - s0) / 1e9;
  await subscription.terminate().catch(() => {});
  return { notifications, took };
}

// Keeps `inflight` calls of `once` going for `seconds`; `once` gives whether its answer was
// whole. Gives { done, failures, elapsed } in seconds.
export async function keepInFlight(inflight, seconds, once) {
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
  return { done, failures, elapsed: Number(process.hrtime.bigint() - t0) / 1e9 };
}
