// node ua-history.mjs URL NODE START END AGGREGATE INTERVAL_MS
//
// node-opcua's client as an outside reader of processed history: one session over SecurityPolicy
// None and readAggregateValue of the node from START to END (ISO times) with the named aggregate
// (e.g. Average) and processing interval. Prints the result as one JSON line:
//   {"statusCode":"Good","values":[{"value":50.1,"statusCode":2147483648,"sourceTimestamp":"..."}, ...]}
// (a null value when the interval has none). Exits 1 when the read fails.
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, AggregateFunction } = require("node-opcua");

const [url, node, start, end, aggregate, interval] = process.argv.slice(2);
if (!url || !node || !start || !end || !aggregate || !interval || !(aggregate in AggregateFunction)) {
  console.error("usage: node ua-history.mjs URL NODE START END AGGREGATE INTERVAL_MS");
  process.exit(2);
}
const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const session = await client.createSession();
  const result = await session.readAggregateValue({ nodeId: node }, new Date(start), new Date(end),
                                                  AggregateFunction[aggregate], Number(interval));
  const values = (result.historyData?.dataValues ?? []).map((dv) => ({
    value: dv.value && dv.value.value !== undefined ? dv.value.value : null,
    statusCode: dv.statusCode.value,
    sourceTimestamp: dv.sourceTimestamp ? dv.sourceTimestamp.toISOString() : null,
  }));
  console.log(JSON.stringify({ statusCode: result.statusCode.name, values }));
  await session.close();
  await client.disconnect();
} catch (e) {
  console.error(`ua-history: ${e.message}`);
  process.exit(1);
}
