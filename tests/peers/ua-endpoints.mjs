// node ua-endpoints.mjs URL
//
// node-opcua's client as an outside witness of GetEndpoints: prints one JSON line per endpoint
// in the answer's order, with the policy's short name, the mode, the security level and the
// user token types with their own policies' short names (null when a token has none):
//   {"policy":"Basic256Sha256","mode":"SignAndEncrypt","level":3,"tokens":[{"type":"Anonymous","policy":null}]}
// Exits 1 when the request fails.
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAClient, MessageSecurityMode, UserTokenType } = require("node-opcua");

const [url] = process.argv.slice(2);
if (!url) {
  console.error("usage: node ua-endpoints.mjs URL");
  process.exit(2);
}
const shortName = (uri) => (uri ? uri.split("#").pop() : null);
const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
try {
  await client.connect(url);
  const endpoints = await client.getEndpoints();
  for (const e of endpoints) {
    console.log(JSON.stringify({
      policy: shortName(e.securityPolicyUri),
      mode: MessageSecurityMode[e.securityMode],
      level: e.securityLevel,
      tokens: (e.userIdentityTokens ?? []).map((t) => ({ type: UserTokenType[t.tokenType], policy: shortName(t.securityPolicyUri) || null })),
    }));
  }
  await client.disconnect();
} catch (e) {
  console.error(`ua-endpoints: ${e.message}`);
  process.exit(1);
}
