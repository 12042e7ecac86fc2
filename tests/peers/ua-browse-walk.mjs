// node ua-browse-walk.mjs URL K
//
// node-opcua's client walking a server's address space from Objects breadth first, as the
// workbench's server search does: forward HierarchicalReferences with their subtypes, every
// node counted once (Objects too), only Objects and Views outside namespace 0 browsed further,
// continuation points followed, K Browse calls in flight at once. Prints one JSON line:
//   {"nodes":4512,"browses":1501,"ms":830.2}
// Exits 1 when the connection or a Browse fails.
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, BrowseDirection, NodeClassMask, ResultMask, NodeClass, resolveNodeId } = require("node-opcua");

const [url, inFlightText] = process.argv.slice(2);
const inFlight = Math.max(1, Number(inFlightText ?? "4"));
if (!url) {
  console.error("usage: node ua-browse-walk.mjs URL K");
  process.exit(2);
}

const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const session = await client.createSession();
  const objects = resolveNodeId("i=85");
  const seen = new Set([objects.toString()]);
  const queue = [objects];
  let browses = 0;
  const started = process.hrtime.bigint();

  const browseOne = async (nodeId) => {
    ++browses;
    let result = await session.browse({
      nodeId,
      browseDirection: BrowseDirection.Forward,
      referenceTypeId: "HierarchicalReferences",
      includeSubtypes: true,
      nodeClassMask: NodeClassMask.Object | NodeClassMask.Variable | NodeClassMask.Method | NodeClassMask.View |
                     NodeClassMask.ObjectType | NodeClassMask.VariableType | NodeClassMask.ReferenceType |
                     NodeClassMask.DataType,
      resultMask: ResultMask.NodeClass | ResultMask.BrowseName | ResultMask.DisplayName,
    });
    for (;;) {
      if (result.statusCode.isNotGood()) throw new Error(`Browse of ${nodeId.toString()}: ${result.statusCode.name}`);
      for (const r of result.references ?? []) {
        const id = r.nodeId.toString();
        if (seen.has(id)) continue;
        seen.add(id);
        const cls = r.nodeClass;
        if (r.nodeId.namespace !== 0 && (cls === NodeClass.Object || cls === NodeClass.View)) queue.push(r.nodeId);
      }
      if (!result.continuationPoint || result.continuationPoint.length === 0) break;
      ++browses;
      const next = await session.browseNext([result.continuationPoint], false);
      result = next[0];
    }
  };

  // K workers take from one queue; a worker that finds it empty waits while others still run.
  let running = 0;
  await new Promise((resolve, reject) => {
    const pump = () => {
      while (running < inFlight && queue.length > 0) {
        const node = queue.shift();
        ++running;
        browseOne(node).then(() => { --running; pump(); }, reject);
      }
      if (running === 0 && queue.length === 0) resolve();
    };
    pump();
  });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  console.log(JSON.stringify({ nodes: seen.size, browses, ms: Math.round(ms * 10) / 10 }));
  await session.close();
  await client.disconnect();
} catch (e) {
  console.error(`ua-browse-walk: ${e.message}`);
  process.exit(1);
}
