// node ua-sim-bench.mjs URL MODE SECONDS
//
// One node-opcua client process loading the simulator (or its reference) over SecurityPolicy None:
// - read: 4 Reads of the 26 plant values kept in flight; prints "reads R seconds T";
// - history: 2 raw history reads of 600 values of Storage.T301.Level kept in flight; prints
//   "history R seconds T failures F";
// - subscribe: one 250 ms subscription of the 26 values at 50 ms sampling; prints
//   "notifications R seconds T", counted after the initial values.
import { createRequire } from "module";
import { VARIABLES } from "./ua-sim-plant.mjs";
import { benchSession, countNotifications, keepInFlight } from "./ua-bench-client.mjs";

const require = createRequire(import.meta.url);
const { AttributeIds, HistoryReadRequest, ReadRawModifiedDetails, TimestampsToReturn } = require("node-opcua");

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
const { session, close } = await benchSession(url, "ua-sim-bench");
const values = VARIABLES.map(([name]) => ({ nodeId: `ns=2;s=${name}`, attributeId: AttributeIds.Value }));
const finish = async (line, failed) => {
  console.log(line);
  await close();
  process.exit(failed ? 1 : 0);
};

if (mode === "subscribe") {
  const { notifications, took } = await countNotifications(
      session, values, { publishing: 250, sampling: 50, queueSize: 10, settle: 600, seconds });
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

const { done, failures, elapsed } = await keepInFlight(inflight, seconds, once);
await finish(`${mode === "read" ? "reads" : "history"} ${done} seconds ${elapsed.toFixed(3)} failures ${failures}`,
             failures > 0);
