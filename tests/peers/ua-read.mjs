// node ua-read.mjs URL NODE
//
// node-opcua's client as an outside reader: one session over SecurityPolicy None, one Read of
// the node's Value. Prints the DataValue as one JSON line:
//   {"statusCode":"Good","dataType":"Int32","arrayType":"Array","value":[0,7,8,9,...]}
// Exits 1 when the read fails.
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, AttributeIds, DataType, VariantArrayType } = require("node-opcua");

const [url, node] = process.argv.slice(2);
if (!url || !node) {
  console.error("usage: node ua-read.mjs URL NODE");
  process.exit(2);
}
const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const session = await client.createSession();
  const dv = await session.read({ nodeId: node, attributeId: AttributeIds.Value });
  const v = dv.value;
  const value = v.value && typeof v.value === "object" && "length" in v.value ? Array.from(v.value) : v.value;
  console.log(JSON.stringify({
    statusCode: dv.statusCode.name,
    dataType: DataType[v.dataType],
    arrayType: VariantArrayType[v.arrayType],
    value,
  }));
  await session.close();
  await client.disconnect();
} catch (e) {
  console.error(`ua-read: ${e.message}`);
  process.exit(1);
}
