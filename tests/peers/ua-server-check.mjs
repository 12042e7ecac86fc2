// node ua-server-check.mjs URL SUITE [--user NAME:PASSWORD] [--user-cert FILE.der --user-key FILE.pem]
//                         [--advertised-port Q] [--server-pki DIR] [--only POLICY,...] [--modes MODE,...]
//
// node-opcua's client against a server of this stack (ua_test_server): one suite of checks,
// endpoints, policies, sessions, tokens, browse, read, write, call or history. Prints each
// failed check, then "N passed, M failed"; exits 1 on a failure. The client keeps its PKI in a
// fresh folder, accepts the server's certificate, insists that the endpoint it connects to is
// listed and retries a connection at most three times, so runs keep no state and never hang.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, UserTokenType, AttributeIds,
  DataType, StatusCodes, BrowseDirection, makeBrowsePath, HistoryReadRequest, ReadRawModifiedDetails,
  TimestampsToReturn, AggregateFunction, VariantArrayType,
} = require("node-opcua");

const [url, suite] = process.argv.slice(2);
function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
if (!url || !suite) {
  console.error("usage: node ua-server-check.mjs URL SUITE [options]");
  process.exit(2);
}
const user = option("--user", "");
const userName = user.split(":")[0];
const userPassword = user.slice(userName.length + 1);
const userCert = option("--user-cert", "");
const userKey = option("--user-key", "");
const advertisedPort = option("--advertised-port", "");
const serverPki = option("--server-pki", "");
const only = option("--only", "").split(",").filter((p) => p);
const modes = option("--modes", "").split(",").filter((p) => p);

const pkiRoot = fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-check-"));
let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
  if (ok) ++passed;
  else {
    ++failed;
    console.log(`FAILED ${name}${detail ? ": " + detail : ""}`);
  }
}
const policyName = (uri) => uri.split("#")[1];

function makeClient(extra = {}) {
  const clientCertificateManager = new OPCUACertificateManager({
    rootFolder: pkiRoot, automaticallyAcceptUnknownCertificate: true,
  });
  return OPCUAClient.create({
    applicationName: "korvel server check",
    applicationUri: "urn:korvel:test:server-check",
    endpointMustExist: true,
    connectionStrategy: { maxRetry: 3, initialDelay: 100, maxDelay: 500 },
    clientCertificateManager,
    requestedSessionTimeout: 30000,
    ...extra,
  });
}

async function withSession(clientOptions, identity, body) {
  const client = makeClient(clientOptions);
  try {
    await client.connect(url);
    const session = await client.createSession(identity);
    try {
      return await body(session, client);
    } finally {
      await session.close().catch(() => {});
    }
  } finally {
    await client.disconnect().catch(() => {});
  }
}

const anonymous = { type: UserTokenType.Anonymous };
const alice = { type: UserTokenType.UserName, userName, password: userPassword };
const x509 = () => ({
  type: UserTokenType.Certificate,
  certificateData: fs.readFileSync(userCert),
  privateKey: fs.readFileSync(userKey, "utf8"),
});

async function endpointsSuite() {
  const client = makeClient({ endpointMustExist: false });
  await client.connect(url);
  const endpoints = await client.getEndpoints();
  const servers = await client.findServers();
  await client.disconnect();
  const names = endpoints.map((e) => `${policyName(e.securityPolicyUri)}/${MessageSecurityMode[e.securityMode]}`);
  const expected = ["None/None"];
  for (const p of ["Basic128Rsa15", "Basic256", "Basic256Sha256", "Aes128_Sha256_RsaOaep", "Aes256_Sha256_RsaPss"])
    expected.push(`${p}/Sign`, `${p}/SignAndEncrypt`);
  for (const e of expected) check(`endpoint ${e} listed`, names.includes(e), names.join(" "));
  const port = advertisedPort || new URL(url.replace("opc.tcp", "http")).port;
  for (const e of endpoints) {
    check(`endpoint URL ${e.endpointUrl} carries port ${port}`, new URL(e.endpointUrl.replace("opc.tcp", "http")).port === port);
    check("the transport profile is UA TCP",
          e.transportProfileUri === "http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary");
    check("the server certificate is presented", e.serverCertificate && e.serverCertificate.length > 0);
  }
  const none = endpoints.find((e) => e.securityMode === MessageSecurityMode.None);
  const userNamePolicy = none?.userIdentityTokens.find((t) => t.tokenType === UserTokenType.UserName);
  if (user) check("the None endpoint's UserName policy names Basic256Sha256",
                  userNamePolicy?.securityPolicyUri === SecurityPolicy.Basic256Sha256, userNamePolicy?.securityPolicyUri);
  for (const p of new Set(endpoints.map((e) => e.securityPolicyUri))) {
    const sign = endpoints.find((e) => e.securityPolicyUri === p && e.securityMode === MessageSecurityMode.Sign);
    const both = endpoints.find((e) => e.securityPolicyUri === p && e.securityMode === MessageSecurityMode.SignAndEncrypt);
    if (sign && both) check(`${policyName(p)} SignAndEncrypt above Sign`, both.securityLevel > sign.securityLevel);
    if (sign) check(`${policyName(p)} Sign above None`, sign.securityLevel > (none?.securityLevel ?? 0));
  }
  const b256 = endpoints.find((e) => e.securityPolicyUri === SecurityPolicy.Basic256Sha256 && e.securityMode === MessageSecurityMode.Sign);
  const b128 = endpoints.find((e) => e.securityPolicyUri === SecurityPolicy.Basic128Rsa15 && e.securityMode === MessageSecurityMode.Sign);
  if (b256 && b128) check("SHA-256 policies above the older ones", b256.securityLevel > b128.securityLevel);
  check("FindServers gives one server", servers.length === 1);
  const s = servers[0];
  check("FindServers: type Server", s?.applicationType === 0);
  check("FindServers: ApplicationUri", s?.applicationUri === endpoints[0]?.server.applicationUri && !!s?.applicationUri);
  check("FindServers: discovery URL carries the port",
        (s?.discoveryUrls ?? []).some((u) => new URL(u.replace("opc.tcp", "http")).port === port), String(s?.discoveryUrls));
}

async function policiesSuite() {
  const probe = makeClient({ endpointMustExist: false });
  await probe.connect(url);
  const endpoints = await probe.getEndpoints();
  await probe.disconnect();
  const identities = [["Anonymous", anonymous]];
  if (user) identities.push(["alice", alice]);
  if (userCert) identities.push(["X.509 user", x509()]);
  for (const e of endpoints) {
    const p = policyName(e.securityPolicyUri);
    const m = MessageSecurityMode[e.securityMode];
    if (only.length && !only.includes(p)) continue;
    if (modes.length && !modes.includes(m)) continue;
    for (const [who, identity] of identities) {
      const name = `${p}/${m} as ${who}`;
      try {
        const dv = await withSession({ securityMode: e.securityMode, securityPolicy: e.securityPolicyUri }, identity,
                                     (session) => session.read({ nodeId: "i=2258", attributeId: AttributeIds.Value }));
        check(name, dv.statusCode === StatusCodes.Good && dv.value.dataType === DataType.DateTime,
              `${dv.statusCode.name} ${DataType[dv.value.dataType]}`);
      } catch (err) {
        check(name, false, err.message);
      }
    }
  }
}

async function sessionsSuite() {
  if (user) {
    try {
      await withSession({}, { type: UserTokenType.UserName, userName, password: userPassword + "-wrong" }, async () => {});
      check("a wrong password is refused", false, "the session was created");
    } catch (err) {
      check("a wrong password is refused with BadUserAccessDenied", /BadUserAccessDenied/.test(err.message), err.message);
    }
    try {
      await withSession({}, { type: UserTokenType.UserName, userName: userName + "-unknown", password: userPassword }, async () => {});
      check("an unknown user is refused", false, "the session was created");
    } catch (err) {
      check("an unknown user is refused with BadUserAccessDenied", /BadUserAccessDenied/.test(err.message), err.message);
    }
    const dv = await withSession({}, alice, (session) => session.read({ nodeId: "i=2258", attributeId: AttributeIds.Value }));
    check("the right password reads", dv.statusCode === StatusCodes.Good, dv.statusCode.name);
  }
  if (serverPki) {
    const client = makeClient({
      securityMode: MessageSecurityMode.SignAndEncrypt, securityPolicy: SecurityPolicy.Basic256Sha256,
      connectionStrategy: { maxRetry: 0 },
    });
    let refused = false;
    try {
      await client.connect(url);
      await client.createSession();
    } catch (err) {
      refused = true;
    }
    await client.disconnect().catch(() => {});
    check("a secured connect with an untrusted certificate is refused", refused);
    const own = client.getCertificate();
    const folder = path.join(serverPki, "rejected", "certs");
    const filed = fs.existsSync(folder) && fs.readdirSync(folder).some((f) => fs.readFileSync(path.join(folder, f)).equals(own));
    check("the client's certificate is filed under rejected/certs", filed, fs.existsSync(folder) ? fs.readdirSync(folder).join(" ") : "no folder");
  }
}

async function tokensSuite() {
  const client = makeClient({ defaultSecureTokenLifetime: 3600000 });
  const renewals = [];
  const started = Date.now();
  client.on("security_token_renewed", (channel, token) => renewals.push({ at: Date.now() - started, lifetime: token?.revisedLifetime }));
  await client.connect(url);
  const session = await client.createSession();
  const lifetime = client._secureChannel?.activeSecurityToken?.revisedLifetime ?? client._secureChannel?.securityToken?.revisedLifetime;
  if (lifetime !== undefined) check("the revised token lifetime is at most 10,000 ms", lifetime > 0 && lifetime <= 10000, String(lifetime));
  await new Promise((r) => setTimeout(r, 25000));
  const dv = await session.read({ nodeId: "i=2258", attributeId: AttributeIds.Value });
  check("the session still reads after 25 s", dv.statusCode === StatusCodes.Good);
  check("the token was renewed", renewals.length >= 2, JSON.stringify(renewals));
  check("the first renewal came before 10 s", renewals.length > 0 && renewals[0].at < 10000, JSON.stringify(renewals));
  check("renewed tokens live at most 10,000 ms", renewals.every((r) => r.lifetime === undefined || r.lifetime <= 10000), JSON.stringify(renewals));
  await session.close();
  await client.disconnect();
}

async function browseSuite() {
  await withSession({}, anonymous, async (session) => {
    const objects = await session.browse("i=85");
    const names = objects.references.map((r) => r.browseName.toString());
    for (const n of ["2:Pump 1 Speed", "2:Folder2500", "Server"])
      check(`Objects holds ${n}`, names.includes(n), names.join(", "));
    session.requestedMaxReferencesPerNode = 1000;
    const description = {
      nodeId: "ns=2;s=Folder2500", browseDirection: BrowseDirection.Forward, referenceTypeId: "Organizes",
      includeSubtypes: true, nodeClassMask: 0, resultMask: 63,
    };
    const first = await session.browse(description);
    const seen = new Set(first.references.map((r) => r.nodeId.toString()));
    check("the first page holds 1,000 references", first.references.length === 1000, String(first.references.length));
    check("the first page has a continuation point", !!first.continuationPoint);
    const second = await session.browseNext(first.continuationPoint, false);
    check("the second page holds 1,000 references", second.references.length === 1000, String(second.references.length));
    const third = await session.browseNext(second.continuationPoint, false);
    check("the third page holds the last 500", third.references.length === 500, String(third.references.length));
    check("the last page has no continuation point", !third.continuationPoint || third.continuationPoint.length === 0);
    for (const r of [...second.references, ...third.references]) seen.add(r.nodeId.toString());
    check("the pages repeat no reference", seen.size === 2500, String(seen.size));
    const again = await session.browse(description);
    const released = await session.browseNext(again.continuationPoint, true);
    check("a release is accepted", released.statusCode === StatusCodes.Good, released.statusCode.name);
    const after = await session.browseNext(again.continuationPoint, false);
    check("a released point is invalid", after.statusCode === StatusCodes.BadContinuationPointInvalid, after.statusCode.name);
  });
}

async function readSuite() {
  await withSession({}, anonymous, async (session) => {
    const ns = await session.read({ nodeId: "i=2255", attributeId: AttributeIds.Value });
    check("NamespaceArray holds the plant at 2", ns.value.value?.[2] === "urn:korvel:test:plant", JSON.stringify(ns.value.value));
    check("NamespaceArray starts with the OPC UA namespace", ns.value.value?.[0] === "http://opcfoundation.org/UA/");
    const state = await session.read({ nodeId: "i=2259", attributeId: AttributeIds.Value });
    check("ServerStatus.State is Running", state.statusCode === StatusCodes.Good && state.value.value === 0, String(state.value.value));
    const status = await session.read({ nodeId: "i=2256", attributeId: AttributeIds.Value });
    check("ServerStatus decodes with its build information", status.value.value?.buildInfo?.productName !== undefined,
          JSON.stringify(status.value.value));
    const limit = await session.read({ nodeId: "i=11714", attributeId: AttributeIds.Value });
    check("MaxMonitoredItemsPerCall is a UInt32", limit.value.dataType === DataType.UInt32, DataType[limit.value.dataType]);
    const speed = "ns=2;s=Pump 1;Speed";
    const display = await session.read({ nodeId: speed, attributeId: AttributeIds.DisplayName });
    check("the pump's DisplayName", display.value.value?.text === "Pump 1 Speed", JSON.stringify(display.value.value));
    const type = await session.read({ nodeId: speed, attributeId: AttributeIds.DataType });
    check("the pump's DataType is Double", type.value.value?.toString() === "ns=0;i=11", type.value.value?.toString());
    const a = await session.read({ nodeId: speed, attributeId: AttributeIds.Value });
    await new Promise((r) => setTimeout(r, 350));
    const b = await session.read({ nodeId: speed, attributeId: AttributeIds.Value });
    check("the pump's speed changes", a.value.value !== b.value.value, `${a.value.value} ${b.value.value}`);
    const unknown = await session.read({ nodeId: "ns=2;s=No.Such.Node", attributeId: AttributeIds.Value });
    check("an unknown node reads BadNodeIdUnknown", unknown.statusCode === StatusCodes.BadNodeIdUnknown, unknown.statusCode.name);
    const range = await session.read({ nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value, indexRange: "2:4" });
    check("an IndexRange read picks the elements", JSON.stringify(Array.from(range.value.value ?? [])) === "[2,3,4]",
          JSON.stringify(Array.from(range.value.value ?? [])));
    const paths = await session.translateBrowsePath(makeBrowsePath("i=85", "/2:Pump 1 Speed"));
    check("TranslateBrowsePaths from Objects finds the pump",
          paths.statusCode === StatusCodes.Good && paths.targets?.[0]?.targetId.toString() === "ns=2;s=Pump 1;Speed",
          `${paths.statusCode.name} ${paths.targets?.map((t) => t.targetId.toString())}`);
    const nomatch = await session.translateBrowsePath(makeBrowsePath("i=85", "/2:Nothing"));
    check("TranslateBrowsePaths without a match", nomatch.statusCode === StatusCodes.BadNoMatch, nomatch.statusCode.name);
  });
}

async function writeSuite() {
  await withSession({}, anonymous, async (session) => {
    const s = await session.write({
      nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value, indexRange: "1:3",
      value: { value: { dataType: DataType.Int32, arrayType: VariantArrayType.Array, value: Int32Array.from([11, 12, 13]) } },
    });
    check("an IndexRange write is Good", s === StatusCodes.Good, s.name);
    const back = await session.read({ nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value });
    check("only the range's elements changed", JSON.stringify(Array.from(back.value.value)) === "[0,11,12,13,4,5,6,7,8,9]",
          JSON.stringify(Array.from(back.value.value)));
    const float = await session.write({ nodeId: "ns=2;s=Var0", attributeId: AttributeIds.Value,
                                        value: { value: { dataType: DataType.Float, value: 1.5 } } });
    check("a Float to a Double is BadTypeMismatch", float === StatusCodes.BadTypeMismatch, float.name);
    const ro = await session.write({ nodeId: "ns=2;s=ReadOnly", attributeId: AttributeIds.Value,
                                     value: { value: { dataType: DataType.Double, value: 1 } } });
    check("ReadOnly is BadUserAccessDenied", ro === StatusCodes.BadUserAccessDenied, ro.name);
    const dn = await session.write({ nodeId: "ns=2;s=Var0", attributeId: AttributeIds.DisplayName,
                                     value: { value: { dataType: DataType.LocalizedText, value: { text: "x" } } } });
    check("DisplayName is BadNotWritable", dn === StatusCodes.BadNotWritable, dn.name);
    const ok = await session.write({ nodeId: "ns=2;s=Var1", attributeId: AttributeIds.Value,
                                     value: { value: { dataType: DataType.Double, value: 7.25 } } });
    const v = await session.read({ nodeId: "ns=2;s=Var1", attributeId: AttributeIds.Value });
    check("a Double write reads back", ok === StatusCodes.Good && v.value.value === 7.25, `${ok.name} ${v.value.value}`);
    const unknown = await session.write({ nodeId: "ns=2;s=No.Such.Node", attributeId: AttributeIds.Value,
                                          value: { value: { dataType: DataType.Double, value: 1 } } });
    check("an unknown node is BadNodeIdUnknown", unknown === StatusCodes.BadNodeIdUnknown, unknown.name);
  });
}

async function callSuite() {
  await withSession({}, anonymous, async (session) => {
    const call = (args) => session.call({ objectId: "ns=2;s=Methods", methodId: "ns=2;s=Methods.Add", inputArguments: args });
    const sum = await call([{ dataType: DataType.Int32, value: 2 }, { dataType: DataType.Int32, value: 3 }]);
    check("Add(2, 3) = 5", sum.statusCode === StatusCodes.Good && sum.outputArguments?.[0]?.value === 5,
          `${sum.statusCode.name} ${sum.outputArguments?.[0]?.value}`);
    const missing = await call([{ dataType: DataType.Int32, value: 2 }]);
    check("Add(2) is BadArgumentsMissing", missing.statusCode === StatusCodes.BadArgumentsMissing, missing.statusCode.name);
    const bad = await call([{ dataType: DataType.String, value: "a" }, { dataType: DataType.Int32, value: 3 }]);
    check("Add(\"a\", 3) is BadInvalidArgument", bad.statusCode === StatusCodes.BadInvalidArgument, bad.statusCode.name);
    const results = (bad.inputArgumentResults ?? []).map((s) => s.name).join(",");
    check("Add(\"a\", 3) gives [BadTypeMismatch, Good]", results === "BadTypeMismatch,Good", results);
    const many = await call([1, 2, 3].map((value) => ({ dataType: DataType.Int32, value })));
    check("Add(1, 2, 3) is BadTooManyArguments", many.statusCode === StatusCodes.BadTooManyArguments, many.statusCode.name);
    const other = await session.call({ objectId: "ns=2;s=Methods", methodId: "ns=2;s=No.Method", inputArguments: [] });
    check("an unknown method is BadMethodInvalid", other.statusCode === StatusCodes.BadMethodInvalid, other.statusCode.name);
  });
}

async function historySuite() {
  await withSession({}, anonymous, async (session) => {
    const second = 1000;
    const t0 = Math.floor(Date.now() / second) * second - 3000 * second;
    const raw = (nodeId, start, end, count, continuationPoint, release = false) =>
      session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: new ReadRawModifiedDetails({ isReadModified: false, startTime: new Date(start), endTime: new Date(end),
                                                         numValuesPerNode: count, returnBounds: false }),
        timestampsToReturn: TimestampsToReturn.Source, releaseContinuationPoints: release,
        nodesToRead: [{ nodeId, continuationPoint }],
      })).then((r) => r.results[0]);
    const level = "ns=2;s=Hist.Level";
    const pages = [];
    let point = null;
    for (let i = 0; i < 4; ++i) {
      const r = await raw(level, t0, t0 + 249 * second, 100, point);
      pages.push(r);
      point = r.continuationPoint;
      if (!point || point.length === 0) break;
    }
    const sizes = pages.map((p) => p.historyData?.dataValues?.length ?? -1);
    check("250 values come as 100, 100 and 50", JSON.stringify(sizes) === "[100,100,50]", JSON.stringify(sizes));
    check("two continuation points", pages.filter((p) => p.continuationPoint && p.continuationPoint.length).length === 2);
    const times = pages.flatMap((p) => p.historyData.dataValues.map((v) => v.sourceTimestamp.getTime()));
    check("no value repeats", new Set(times).size === times.length && times.length === 250, String(times.length));
    check("values in time order", times.every((t, i) => i === 0 || t > times[i - 1]));
    const first = await raw(level, t0, t0 + 249 * second, 100, null);
    const released = await raw(level, t0, t0 + 249 * second, 100, first.continuationPoint, true);
    check("a release is Good", released.statusCode === StatusCodes.Good, released.statusCode.name);
    const after = await raw(level, t0, t0 + 249 * second, 100, first.continuationPoint);
    check("a released point is BadContinuationPointInvalid", after.statusCode === StatusCodes.BadContinuationPointInvalid,
          after.statusCode.name);
    const all = await raw(level, t0, t0 + 300 * second - 1, 0, null);
    const values = all.historyData.dataValues;
    const averages = await session.readAggregateValue({ nodeId: level }, new Date(t0), new Date(t0 + 300 * second),
                                                      AggregateFunction.Average, 60 * second);
    const intervals = averages.historyData?.dataValues ?? [];
    check("five Average intervals", intervals.length === 5, `${averages.statusCode.name} ${intervals.length}`);
    intervals.forEach((iv, k) => {
      const from = t0 + k * 60 * second;
      const inside = values.filter((v) => v.sourceTimestamp.getTime() >= from && v.sourceTimestamp.getTime() < from + 60 * second);
      const mean = inside.reduce((s, v) => s + v.value.value, 0) / inside.length;
      check(`interval ${k} is the mean of its raw values`, Math.abs(iv.value.value - mean) < 1e-9, `${iv.value.value} ${mean}`);
    });
    const unsupported = await raw("ns=2;s=Var0", t0, t0 + 10 * second, 10, null);
    check("Var0 is BadHistoryOperationUnsupported", unsupported.statusCode === StatusCodes.BadHistoryOperationUnsupported,
          unsupported.statusCode.name);
  });
}

const suites = {
  endpoints: endpointsSuite, policies: policiesSuite, sessions: sessionsSuite, tokens: tokensSuite,
  browse: browseSuite, read: readSuite, write: writeSuite, call: callSuite, history: historySuite,
};
if (!suites[suite]) {
  console.error(`ua-server-check: unknown suite ${suite}`);
  process.exit(2);
}
try {
  await suites[suite]();
} catch (err) {
  check(`suite ${suite}`, false, err.stack ?? err.message);
}
fs.rmSync(pkiRoot, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
