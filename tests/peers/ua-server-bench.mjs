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
import { option } from "./ua-check-run.mjs";
import { benchSession, countNotifications, keepInFlight } from "./ua-bench-client.mjs";

const require = createRequire(import.meta.url);
const { AttributeIds } = require("node-opcua");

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
const { session, close } = await benchSession(url, "ua-server-bench");
const toRead = [];
for (let i = 0; i < nodes; ++i) toRead.push({ nodeId: `ns=2;s=Var${i}`, attributeId: AttributeIds.Value });

if (subscribe) {
  // Counting starts two publishing intervals in, past the initial values.
  const { notifications, took } = await countNotifications(
      session, toRead, { publishing, sampling, queueSize: 1, settle: 2 * publishing, seconds });
  console.log(`notifications ${notifications} seconds ${took.toFixed(3)}`);
  await close();
  process.exit(0);
}
await session.read(toRead);  // warm up

const { done, failures, elapsed } =
    await keepInFlight(inflight, seconds, async () => (await session.read(toRead)).length === nodes);
console.log(`reads ${done} seconds ${elapsed.toFixed(3)} failures ${failures}`);
await close();
process.exit(failures ? 1 : 0);
