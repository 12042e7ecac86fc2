// node ua-session-flood.mjs URL SUITE [--count N]
//
// Sessions that a server must not let lock others out. vanish: N clients (100 by default) each
// create and activate a session asking for a one-hour timeout, then the process ends without a
// CloseSession, as a crashed or killed tool does. held: N such sessions stay on their live
// channels; one client more is refused with Bad_TooManySessions and every held session still
// reads, so a server never closes a session whose channel lives for a newcomer.
// Prints each failed check, then "N passed, M failed"; exits 1 on a failure.
import { createRequire } from "module";

import { option, checkRun } from "./ua-check-run.mjs";

const require = createRequire(import.meta.url);
const { OPCUAClient, OPCUACertificateManager, AttributeIds, StatusCodes } = require("node-opcua");

const [url, suite] = process.argv.slice(2);
if (!url || !suite) {
  console.error("usage: node ua-session-flood.mjs URL SUITE [--count N]");
  process.exit(2);
}
if (!/^opc\.tcp:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+/.test(url)) {
  console.error("ua-session-flood: only loopback servers");
  process.exit(2);
}
const count = Number(option("--count", "100"));
const { pkiRoot, check, run } = checkRun("ua-session-flood");
const clientCertificateManager = new OPCUACertificateManager({ rootFolder: pkiRoot, automaticallyAcceptUnknownCertificate: true });

async function sessionOf() {
  const client = OPCUAClient.create({
    applicationName: "korvel session flood", applicationUri: "urn:korvel:test:session-flood", endpointMustExist: false,
    connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 500 }, clientCertificateManager,
    requestedSessionTimeout: 3_600_000, keepSessionAlive: false,
  });
  await client.connect(url);
  try {
    return { client, session: await client.createSession() };
  } catch (err) {
    await client.disconnect();
    throw err;
  }
}

async function make(n) {
  const made = [];
  for (let i = 0; i < n; ++i) made.push(await sessionOf());
  return made;
}

async function vanish() {
  const made = await make(count);
  check(`${count} sessions are activated`, made.length === count, String(made.length));
  console.log(`made ${made.length}`);
}

async function held() {
  const made = await make(count);
  check(`${count} sessions are activated`, made.length === count, String(made.length));
  let refused = "";
  try {
    const extra = await sessionOf();
    refused = "Good";
    await extra.session.close();
    await extra.client.disconnect();
  } catch (err) {
    refused = String(err.message);
  }
  check("one session more is refused with BadTooManySessions", /BadTooManySessions/.test(refused), refused);
  let alive = 0;
  for (const { session } of made) {
    const v = await session.read({ nodeId: "i=2258", attributeId: AttributeIds.Value });
    if (v.statusCode === StatusCodes.Good) ++alive;
  }
  check("every held session still reads", alive === count, `${alive} of ${count}`);
  for (const { client, session } of made) {
    await session.close();
    await client.disconnect();
  }
}

// The process ends here without closing what vanish made.
await run({ vanish, held }, suite);
