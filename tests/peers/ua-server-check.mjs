// node ua-server-check.mjs URL SUITE [--user NAME:PASSWORD] [--user-cert FILE.der --user-key FILE.pem]
//                         [--advertised-port Q] [--server-pki DIR] [--only POLICY,...] [--modes MODE,...]
//
// node-opcua's client against a server of this stack (ua_test_server): one suite of checks,
// endpoints, policies, sessions, tokens, browse, read, write, call, history, subscriptions,
// republish, events or alarms (the last two against a server started with --alarms). Prints each
// failed check, then "N passed, M failed"; exits 1 on a failure. The client keeps its PKI in a
// fresh folder, accepts the server's certificate, insists that the endpoint it connects to is
// listed and retries a connection at most three times, so runs keep no state and never hang.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

import { option, checkRun } from "./ua-check-run.mjs";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, UserTokenType, AttributeIds,
  DataType, StatusCodes, BrowseDirection, makeBrowsePath, HistoryReadRequest, ReadRawModifiedDetails,
  TimestampsToReturn, AggregateFunction, VariantArrayType, ClientSubscription, ClientMonitoredItem, DataChangeFilter,
  DataChangeTrigger, DeadbandType, MonitoringMode, PublishRequest, RepublishRequest, constructEventFilter,
  ContentFilter, ContentFilterElement, FilterOperator, LiteralOperand, ElementOperand, callConditionRefresh,
  ReadEventDetails, NodeId, EventFilter,
} = require("node-opcua");

const [url, suite] = process.argv.slice(2);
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

const { pkiRoot, check, run } = checkRun("ua-check");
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
    const matrix = await session.write({
      nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.Int32, arrayType: VariantArrayType.Matrix, dimensions: [2, 2],
                        value: Int32Array.from([1, 2, 3, 4]) } },
    });
    check("a 2x2 matrix into a one-dimensional variable is BadTypeMismatch", matrix === StatusCodes.BadTypeMismatch,
          matrix.name);
    const long = await session.write({
      nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.Int32, arrayType: VariantArrayType.Array, value: new Int32Array(12) } },
    });
    check("12 elements into ArrayDimensions [10] is BadOutOfRange", long === StatusCodes.BadOutOfRange, long.name);
    const fits = await session.write({
      nodeId: "ns=2;s=Arr", attributeId: AttributeIds.Value,
      value: { value: { dataType: DataType.Int32, arrayType: VariantArrayType.Array, value: Int32Array.from([0, 11, 12, 13, 4, 5, 6, 7, 8, 9]) } },
    });
    check("10 elements into ArrayDimensions [10] is Good", fits === StatusCodes.Good, fits.name);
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A service request sent as it stands, so that nothing of node-opcua's publish engine is involved.
function transact(session, request) {
  return new Promise((resolve, reject) =>
    session.performMessageTransaction(request, (err, response) => (err ? reject(err) : resolve(response))));
}
// A subscription and one monitored item made with the raw services.
async function rawSubscription(session, nodeId, clientHandle) {
  const created = await session.createSubscription({
    requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
    maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
  });
  await session.createMonitoredItems({
    subscriptionId: created.subscriptionId, timestampsToReturn: TimestampsToReturn.Both,
    itemsToCreate: [{
      itemToMonitor: { nodeId, attributeId: AttributeIds.Value }, monitoringMode: MonitoringMode.Reporting,
      requestedParameters: { clientHandle, samplingInterval: 100, queueSize: 10, discardOldest: true },
    }],
  });
  return created.subscriptionId;
}
const dataChanges = (message) =>
  (message?.notificationData ?? []).filter((n) => n && n.monitoredItems).flatMap((n) => n.monitoredItems);

async function subscriptionsSuite() {
  await withSession({}, alice, async (session) => {
    const subscription = ClientSubscription.create(session, {
      requestedPublishingInterval: 100, requestedLifetimeCount: 120, requestedMaxKeepAliveCount: 4,
      maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 1,
    });
    await new Promise((resolve, reject) => {
      subscription.once("started", resolve);
      subscription.once("internal_error", reject);
    });
    check("a subscription asking 100 ms is revised to 250 ms", subscription.publishingInterval === 250,
          String(subscription.publishingInterval));
    const watch = async (nodeId, samplingInterval, filter) => {
      const item = ClientMonitoredItem.create(subscription, { nodeId, attributeId: AttributeIds.Value },
                                              { samplingInterval, queueSize: 10, discardOldest: true, filter },
                                              TimestampsToReturn.Both);
      const values = [];
      item.on("changed", (v) => values.push(v.value.value));
      await new Promise((resolve, reject) => {
        item.once("initialized", resolve);
        item.once("err", (m) => reject(new Error(String(m))));
      });
      return { item, values };
    };
    const fast = await watch("ns=2;s=Var0", 100);
    const slow = await watch("ns=2;s=Var2", 2000);
    const deadband = await watch("ns=2;s=Var1", 100, new DataChangeFilter({
      trigger: DataChangeTrigger.StatusValue, deadbandType: DeadbandType.Absolute, deadbandValue: 0.5,
    }));
    check("100 ms sampling is revised to 1,000 ms", fast.item.monitoringParameters.samplingInterval === 1000,
          String(fast.item.monitoringParameters.samplingInterval));
    check("2,000 ms sampling is kept", slow.item.monitoringParameters.samplingInterval === 2000,
          String(slow.item.monitoringParameters.samplingInterval));
    fast.values.length = 0;
    slow.values.length = 0;
    deadband.values.length = 0;
    await sleep(10000);
    check("1,000 ms sampling gives 8 to 12 values in 10 s", fast.values.length >= 8 && fast.values.length <= 12,
          String(fast.values.length));
    check("2,000 ms sampling gives 4 to 6 values in 10 s", slow.values.length >= 4 && slow.values.length <= 6,
          String(slow.values.length));
    check("values grow", fast.values.every((v, i) => i === 0 || v > fast.values[i - 1]), JSON.stringify(fast.values));
    check("a deadband of 0.5 holds back changes of 0.1", deadband.values.length <= 3, JSON.stringify(deadband.values));
    check("what passes the deadband moved by more than 0.5",
          deadband.values.every((v, i) => i === 0 || Math.abs(v - deadband.values[i - 1]) > 0.5),
          JSON.stringify(deadband.values));

    const status = await subscription.setPublishingMode(false);
    check("SetPublishingMode is Good", status === StatusCodes.Good, status?.name);
    let keepAlives = 0;
    subscription.on("keepalive", () => ++keepAlives);
    await sleep(500);
    fast.values.length = 0;
    await sleep(3500);
    check("no data while publishing is off", fast.values.length === 0, String(fast.values.length));
    check("keep-alives go on while publishing is off", keepAlives >= 2, String(keepAlives));
    await subscription.setPublishingMode(true);
    await sleep(2500);
    check("data comes back when publishing is on again", fast.values.length >= 1, String(fast.values.length));
    await subscription.terminate();
  });

  // Transfers: to a second session of the same user, and refused between users.
  await withSession({}, alice, async (first) => {
    const id = await rawSubscription(first, "ns=2;s=Var3", 7);
    await withSession({}, alice, async (second) => {
      const moved = await second.transferSubscriptions({ subscriptionIds: [id], sendInitialValues: true });
      check("a transfer to the same user is Good", moved.results?.[0]?.statusCode === StatusCodes.Good,
            moved.results?.[0]?.statusCode?.name);
      let values = [];
      for (let i = 0; i < 6 && values.length === 0; ++i) {
        const r = await transact(second, new PublishRequest({ subscriptionAcknowledgements: [] }));
        if (r.subscriptionId === id) values = dataChanges(r.notificationMessage);
      }
      check("the second session gets the transferred item's values", values.length > 0 && values[0].clientHandle === 7,
            JSON.stringify(values.map((v) => v.clientHandle)));
      await withSession({}, { type: UserTokenType.Anonymous }, async (anonymous) => {
        const refused = await anonymous.transferSubscriptions({ subscriptionIds: [id], sendInitialValues: true });
        check("a transfer to an anonymous session is BadUserAccessDenied",
              refused.results?.[0]?.statusCode === StatusCodes.BadUserAccessDenied, refused.results?.[0]?.statusCode?.name);
        const theirs = await rawSubscription(anonymous, "ns=2;s=Var4", 8);
        const back = await second.transferSubscriptions({ subscriptionIds: [theirs], sendInitialValues: false });
        check("an anonymous subscription does not move to alice",
              back.results?.[0]?.statusCode === StatusCodes.BadUserAccessDenied, back.results?.[0]?.statusCode?.name);
      });
    });
  });
}

async function republishSuite() {
  await withSession({}, alice, async (session) => {
    const id = await rawSubscription(session, "ns=2;s=Var5", 9);
    const messages = [];
    for (let i = 0; i < 8 && messages.length < 3; ++i) {
      const r = await transact(session, new PublishRequest({ subscriptionAcknowledgements: [] }));
      if (r.subscriptionId === id && dataChanges(r.notificationMessage).length) messages.push(r);
    }
    check("three messages with data", messages.length === 3, String(messages.length));
    const last = messages[messages.length - 1];
    const numbers = messages.map((m) => m.notificationMessage.sequenceNumber);
    check("AvailableSequenceNumbers lists the unacknowledged numbers",
          numbers.every((n) => last.availableSequenceNumbers.includes(n)),
          `${JSON.stringify(numbers)} ${JSON.stringify(last.availableSequenceNumbers)}`);
    const wanted = messages[1].notificationMessage;
    const again = await transact(session, new RepublishRequest({ subscriptionId: id, retransmitSequenceNumber: wanted.sequenceNumber }));
    check("Republish returns the same message", again.notificationMessage.sequenceNumber === wanted.sequenceNumber &&
          JSON.stringify(dataChanges(again.notificationMessage).map((v) => v.value.value.value)) ===
          JSON.stringify(dataChanges(wanted).map((v) => v.value.value.value)));
    const acked = await transact(session, new PublishRequest({
      subscriptionAcknowledgements: [{ subscriptionId: id, sequenceNumber: wanted.sequenceNumber }],
    }));
    check("the acknowledgement is Good", acked.results?.[0] === StatusCodes.Good, acked.results?.[0]?.name);
    check("an acknowledged number leaves the list", !acked.availableSequenceNumbers.includes(wanted.sequenceNumber),
          JSON.stringify(acked.availableSequenceNumbers));
    let gone;
    try {
      await transact(session, new RepublishRequest({ subscriptionId: id, retransmitSequenceNumber: wanted.sequenceNumber }));
    } catch (err) {
      gone = err;
    }
    check("Republish after the acknowledgement is BadMessageNotAvailable", /BadMessageNotAvailable/.test(String(gone?.message)),
          String(gone?.message));
    const twice = await transact(session, new PublishRequest({
      subscriptionAcknowledgements: [{ subscriptionId: id, sequenceNumber: wanted.sequenceNumber }],
    }));
    check("a second acknowledgement is BadSequenceNumberUnknown", twice.results?.[0] === StatusCodes.BadSequenceNumberUnknown,
          twice.results?.[0]?.name);
    let wrong;
    try {
      await transact(session, new RepublishRequest({ subscriptionId: id + 1000, retransmitSequenceNumber: 1 }));
    } catch (err) {
      wrong = err;
    }
    check("Republish of an unknown subscription is BadSubscriptionIdInvalid", /BadSubscriptionIdInvalid/.test(String(wrong?.message)),
          String(wrong?.message));
  });
}

// The event fields every event item of the events and alarms suites selects, by index.
const eventFields = ["EventId", "EventType", "SourceNode", "Message", "ConditionId", "AckedState.Id",
                     "ConfirmedState.Id", "Retain", "ActiveState.Id", "Severity"];
const field = Object.fromEntries(eventFields.map((name, i) => [name, i]));
// OfType ConditionType Or RefreshStartEventType Or RefreshEndEventType.
function conditionWhere() {
  const ofType = (id) => new ContentFilterElement({
    filterOperator: FilterOperator.OfType,
    filterOperands: [new LiteralOperand({ value: { dataType: DataType.NodeId, value: NodeId.resolveNodeId(id) } })],
  });
  const or = (a, b) => new ContentFilterElement({
    filterOperator: FilterOperator.Or,
    filterOperands: [new ElementOperand({ index: a }), new ElementOperand({ index: b })],
  });
  return new ContentFilter({ elements: [or(1, 2), ofType("i=2782"), or(3, 4), ofType("i=2787"), ofType("i=2788")] });
}
const conditionFilter = () => constructEventFilter(eventFields, conditionWhere());
const typeOf = (event) => event[field.EventType].value?.toString();
const writeLevel = (session, value) => session.write({
  nodeId: "ns=2;s=Tank.Level", attributeId: AttributeIds.Value,
  value: { value: { dataType: DataType.Double, value } },
});
async function eventSubscription(session) {
  const subscription = ClientSubscription.create(session, {
    requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
    maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 1,
  });
  await new Promise((resolve, reject) => {
    subscription.once("started", resolve);
    subscription.once("internal_error", reject);
  });
  return subscription;
}
// An event item; its events (each the list of selected Variants) gather in `events`.
async function eventItem(subscription, nodeId, filter = conditionFilter()) {
  const item = ClientMonitoredItem.create(subscription, { nodeId, attributeId: AttributeIds.EventNotifier },
                                          { samplingInterval: 0, queueSize: 100, discardOldest: true, filter },
                                          TimestampsToReturn.Neither);
  const events = [];
  item.on("changed", (fields) => events.push(fields));
  await new Promise((resolve, reject) => {
    item.once("initialized", resolve);
    item.once("err", (m) => reject(new Error(String(m))));
  });
  return { item, events };
}
async function waitFor(predicate, ms = 4000) {
  for (let waited = 0; waited < ms && !predicate(); waited += 50) await sleep(50);
  return predicate();
}
const alarmType = "ns=0;i=9341";

async function eventsSuite() {
  await withSession({}, anonymous, async (session) => {
    const subscription = await eventSubscription(session);
    const onServer = await eventItem(subscription, "i=2253");
    const onTank = await eventItem(subscription, "ns=2;s=Tank");
    const written = await writeLevel(session, 8.0);
    check("writing 8.0 to Tank.Level is Good", written === StatusCodes.Good, written?.name);
    check("the alarm's event reaches the item on the Server object", await waitFor(() => onServer.events.length > 0),
          String(onServer.events.length));
    await waitFor(() => onTank.events.length > 0, 1000);
    check("and the item on the tank", onTank.events.length === 1, String(onTank.events.length));
    const e = onServer.events[0] ?? [];
    check("its EventType is ExclusiveLimitAlarmType", typeOf(e) === alarmType, typeOf(e));
    check("its ConditionId is the tank's alarm", e[field.ConditionId]?.value?.toString() === "ns=2;s=Tank.LevelAlarm",
          String(e[field.ConditionId]?.value));
    check("ActiveState/Id is true", e[field["ActiveState.Id"]]?.value === true, String(e[field["ActiveState.Id"]]?.value));
    check("AckedState/Id is false", e[field["AckedState.Id"]]?.value === false, String(e[field["AckedState.Id"]]?.value));
    check("Retain is true", e[field.Retain]?.value === true);
    check("the message tells the level", /^Tank level high: 8\.00/.test(e[field.Message]?.value?.text ?? ""),
          e[field.Message]?.value?.text);
    check("the EventId is 16 bytes", e[field.EventId]?.value?.length === 16);
    check("Severity is 700", e[field.Severity]?.value === 700, String(e[field.Severity]?.value));
    await writeLevel(session, 7.5);
    await sleep(500);
    const beforeNormal = Date.now();
    check("a level still above the limit raises nothing more", onServer.events.length === 1, String(onServer.events.length));
    await writeLevel(session, 5.0);
    check("back to normal raises an event", await waitFor(() => onServer.events.length === 2), String(onServer.events.length));
    check("with ActiveState/Id false", onServer.events[1]?.[field["ActiveState.Id"]]?.value === false);

    // The tank keeps its events for HistoryRead.
    const readEvents = (nodeId, start, end, count, continuationPoint = null, release = false) =>
      session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: new ReadEventDetails({ numValuesPerNode: count, startTime: new Date(start), endTime: new Date(end),
                                                   filter: conditionFilter() }),
        timestampsToReturn: TimestampsToReturn.Neither, releaseContinuationPoints: release,
        nodesToRead: [{ nodeId, continuationPoint }],
      })).then((r) => r.results[0]);
    const now = Date.now();
    const active = (r) => (r.historyData?.events ?? []).map((e) => e.eventFields[field["ActiveState.Id"]]?.value);
    const all = await readEvents("ns=2;s=Tank", now - 60000, now + 60000, 0);
    check("HistoryRead of the tank's events is Good", all.statusCode === StatusCodes.Good, all.statusCode?.name);
    check("it gives the high and the normal event in order", JSON.stringify(active(all)) === "[true,false]",
          JSON.stringify(active(all)));
    check("with the fields the filter selects",
          all.historyData?.events?.[0]?.eventFields?.[field.ConditionId]?.value?.toString() === "ns=2;s=Tank.LevelAlarm");
    const reversed = await readEvents("ns=2;s=Tank", now + 60000, now - 60000, 0);
    check("a reversed range gives them newest first", JSON.stringify(active(reversed)) === "[false,true]",
          JSON.stringify(active(reversed)));
    const page = await readEvents("ns=2;s=Tank", now - 60000, now + 60000, 1);
    check("one a page gives the first and a continuation point",
          JSON.stringify(active(page)) === "[true]" && page.continuationPoint?.length > 0, JSON.stringify(active(page)));
    const rest = await readEvents("ns=2;s=Tank", now - 60000, now + 60000, 1, page.continuationPoint);
    check("the point gives the second and no further point",
          JSON.stringify(active(rest)) === "[false]" && !(rest.continuationPoint?.length > 0), JSON.stringify(active(rest)));
    const later = await readEvents("ns=2;s=Tank", beforeNormal, now + 60000, 0);
    check("a range from before the return to normal gives that event only", JSON.stringify(active(later)) === "[false]",
          JSON.stringify(active(later)));
    const none = await readEvents("ns=2;s=Var0", now - 60000, now + 60000, 0);
    check("Var0 has no event history", none.statusCode === StatusCodes.BadHistoryOperationUnsupported, none.statusCode?.name);

    // A filter the server checks: the item is made, the clause of an unknown type answered.
    const created = await session.createMonitoredItems({
      subscriptionId: subscription.subscriptionId, timestampsToReturn: TimestampsToReturn.Neither,
      itemsToCreate: [{
        itemToMonitor: { nodeId: "i=2253", attributeId: AttributeIds.EventNotifier }, monitoringMode: MonitoringMode.Reporting,
        requestedParameters: {
          clientHandle: 77, samplingInterval: 0, queueSize: 10, discardOldest: true,
          filter: new EventFilter({ selectClauses: [
            { typeDefinitionId: "i=2041", browsePath: [{ namespaceIndex: 0, name: "EventId" }], attributeId: AttributeIds.Value },
            { typeDefinitionId: "ns=3;i=999", browsePath: [{ namespaceIndex: 0, name: "EventId" }], attributeId: AttributeIds.Value },
            { typeDefinitionId: "i=2782", browsePath: [{ namespaceIndex: 0, name: "NoSuchField" }], attributeId: AttributeIds.Value },
          ] }),
        },
      }],
    });
    const result = created.results?.[0];
    check("the item with a partly bad filter is made", result?.statusCode === StatusCodes.Good, result?.statusCode?.name);
    const clauses = (result?.filterResult?.selectClauseResults ?? []).map((c) => c.name).join(",");
    check("its clauses are Good, BadNodeIdUnknown, BadBrowseNameInvalid",
          clauses === "Good,BadNodeIdUnknown,BadBrowseNameInvalid", clauses);
    await subscription.terminate();
  });
}

async function alarmsSuite() {
  await withSession({}, alice.userName ? alice : anonymous, async (session) => {
    const refreshed = await eventSubscription(session);
    const bystander = await eventSubscription(session);
    const a = await eventItem(refreshed, "i=2253");
    const b = await eventItem(bystander, "i=2253");
    await writeLevel(session, 8.0);
    check("both subscriptions get the alarm's event", await waitFor(() => a.events.length === 1 && b.events.length === 1),
          `${a.events.length} ${b.events.length}`);
    a.events.length = 0;
    b.events.length = 0;

    const status = await callConditionRefresh(session, refreshed.subscriptionId);
    check("callConditionRefresh is Good", status === StatusCodes.Good, status?.name);
    await waitFor(() => a.events.length >= 3);
    const types = a.events.map(typeOf);
    check("the refresh brings RefreshStart, the retained condition and RefreshEnd",
          JSON.stringify(types) === JSON.stringify(["ns=0;i=2787", alarmType, "ns=0;i=2788"]), JSON.stringify(types));
    await sleep(1000);
    check("a second subscription of the session sees none of them", b.events.length === 0, String(b.events.length));
    const condition = a.events[1] ?? [];
    check("the retained condition is retained", condition[field.Retain]?.value === true);
    const conditionId = condition[field.ConditionId]?.value;
    const firstEventId = condition[field.EventId]?.value;
    a.events.length = 0;

    const early = await session.confirmCondition(conditionId, firstEventId, "too early");
    check("a confirm before any acknowledge is BadInvalidState", early === StatusCodes.BadInvalidState, early?.name);
    const acked = await session.acknowledgeCondition(conditionId, firstEventId, "seen it");
    check("acknowledge with the current EventId is Good", acked === StatusCodes.Good, acked?.name);
    check("an event follows", await waitFor(() => a.events.length === 1), String(a.events.length));
    const after = a.events[0] ?? [];
    check("with AckedState/Id true", after[field["AckedState.Id"]]?.value === true);
    const newEventId = after[field.EventId]?.value;
    check("and a new EventId", newEventId && firstEventId && !newEventId.equals(firstEventId));
    const old = await session.acknowledgeCondition(conditionId, firstEventId, "again");
    check("the old EventId is BadEventIdUnknown", old === StatusCodes.BadEventIdUnknown, old?.name);
    const twice = await session.acknowledgeCondition(conditionId, newEventId, "again");
    check("a second acknowledge is BadConditionBranchAlreadyAcked", twice === StatusCodes.BadConditionBranchAlreadyAcked,
          twice?.name);
    const confirmed = await session.confirmCondition(conditionId, newEventId, "done");
    check("then a confirm is Good", confirmed === StatusCodes.Good, confirmed?.name);
    check("with ConfirmedState/Id true in its event",
          await waitFor(() => a.events.length === 2 && a.events[1][field["ConfirmedState.Id"]]?.value === true));
    const badRefresh = await session.call({
      objectId: "ns=2;s=Tank", methodId: "i=3875", inputArguments: [{ dataType: DataType.UInt32, value: refreshed.subscriptionId }],
    });
    check("a refresh on another object is BadNodeIdInvalid", badRefresh.statusCode === StatusCodes.BadNodeIdInvalid,
          badRefresh.statusCode.name);
    const unknown = await session.call({
      objectId: "i=2782", methodId: "i=3875", inputArguments: [{ dataType: DataType.UInt32, value: 99999 }],
    });
    check("a refresh of an unknown subscription is BadSubscriptionIdInvalid",
          unknown.statusCode === StatusCodes.BadSubscriptionIdInvalid, unknown.statusCode.name);
    await refreshed.terminate();
    await bystander.terminate();
  });
}

const suites = {
  endpoints: endpointsSuite, policies: policiesSuite, sessions: sessionsSuite, tokens: tokensSuite,
  browse: browseSuite, read: readSuite, write: writeSuite, call: callSuite, history: historySuite,
  subscriptions: subscriptionsSuite, republish: republishSuite, events: eventsSuite, alarms: alarmsSuite,
};
await run(suites, suite);
