// node ua-condition.mjs URL NODE
//
// Reads a condition with node-opcua's client: AckedState/Id, ConfirmedState/Id, Retain and
// Comment of NODE (e.g. "ns=2;s=Tank.LevelAlarm") on the server at URL, printed as one JSON line
// {"ackedState": true, "confirmedState": false, "retain": true, "comment": "ok"} (null for a
// value that cannot be read).
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, AttributeIds, makeBrowsePath, StatusCodes } = require("node-opcua");

const [url, node] = process.argv.slice(2);
if (!url || !node) {
  console.error("usage: node ua-condition.mjs URL NODE");
  process.exit(2);
}
if (!/^opc\.tcp:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+/.test(url)) {
  console.error("ua-condition: only loopback servers");
  process.exit(2);
}

const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const session = await client.createSession();
  const paths = { ackedState: "/0:AckedState/0:Id", confirmedState: "/0:ConfirmedState/0:Id", retain: "/0:Retain",
                  comment: "/0:Comment" };
  const names = Object.keys(paths);
  const found = await session.translateBrowsePath(names.map((n) => makeBrowsePath(node, paths[n])));
  const ids = found.map((r) => (r.statusCode === StatusCodes.Good ? r.targets[0].targetId : null));
  const values = await session.read(ids.filter((x) => x).map((nodeId) => ({ nodeId, attributeId: AttributeIds.Value })));
  const out = {};
  let k = 0;
  names.forEach((n, i) => {
    if (!ids[i]) { out[n] = null; return; }
    const v = values[k++].value.value;
    out[n] = n === "comment" ? (v && v.text !== undefined ? v.text : null) : v;
  });
  console.log(JSON.stringify(out));
  await session.close();
  await client.disconnect();
  process.exit(0);
} catch (e) {
  console.error(`ua-condition: ${e.message}`);
  process.exit(1);
}
