// node ua-history-bench.mjs --url URL --node NODE --start ISO --end ISO --per-page N
//
// node-opcua's own client reading a node's raw history page by page: one session over
// SecurityPolicy None, HistoryRead ReadRawModifiedDetails with N values per node, then the next
// page through the continuation point until there is none. Prints
// "pages P values V cpu_us C" (C: this process's CPU time for the paging loop).
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, ReadRawModifiedDetails, HistoryReadRequest, TimestampsToReturn } = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const url = option("--url", "");
const node = option("--node", "");
const start = new Date(option("--start", ""));
const end = new Date(option("--end", ""));
const perPage = Number(option("--per-page", "1000"));
if (!url || !node) {
  console.error("ua-history-bench: --url and --node are required");
  process.exit(2);
}
const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const session = await client.createSession();
  const details = new ReadRawModifiedDetails({ isReadModified: false, startTime: start, endTime: end,
                                               numValuesPerNode: perPage, returnBounds: false });
  let pages = 0, values = 0;
  let continuationPoint = null;
  const before = process.cpuUsage();
  for (;;) {
    const request = new HistoryReadRequest({
      historyReadDetails: details, timestampsToReturn: TimestampsToReturn.Both, releaseContinuationPoints: false,
      nodesToRead: [{ nodeId: node, continuationPoint }],
    });
    const response = await session.performMessageTransaction(request);
    const result = response.results[0];
    pages += 1;
    values += result.historyData?.dataValues?.length ?? 0;
    continuationPoint = result.continuationPoint && result.continuationPoint.length > 0 ? result.continuationPoint : null;
    if (!continuationPoint) break;
  }
  const used = process.cpuUsage(before);
  console.log(`pages ${pages} values ${values} cpu_us ${used.user + used.system}`);
  await session.close();
  await client.disconnect();
} catch (e) {
  console.error(`ua-history-bench: ${e.message}`);
  process.exit(1);
}
