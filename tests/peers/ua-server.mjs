// node ua-server.mjs --port P [--children N] [--vars N] [--big-value-bytes N] [--pki DIR] [--user NAME:PASSWORD]
//                    [--policies None,Basic256Sha256,...] [--user-cert FILE.der] [--cert FILE --key FILE]
//                    [--reject-unknown-certs] [--plain-username] [--hostname NAME] [--int32-array]
//                    [--method-add] [--history N] [--advertise URL] [--vars-period MS]
//                    [--max-mi-per-call N] [--max-nodes-per-read N] [--alarms] [--workbench] [--request-log FILE] [--tree N]
//                    [--max-nodes-per-browse N] [--kinds]
//
// A node-opcua server on 127.0.0.1 for the OPC UA stack's tests: SecurityPolicy None with an
// Anonymous user token policy, and namespace 2 "urn:korvel:test:plant" holding
//   ns=2;s=Pump 1;Speed          a Double that changes every 100 ms
//   ns=2;s=Folder2500            a folder with N children (ns=2;s=Folder2500.Child00001 ...), default 2500
//   ns=2;s=Var0 ... Var<N-1>     N Double variables for the benchmark, default 100
//   ns=2;s=BigValue              a ByteString of the given size, default 1 MiB
//   ns=2;s=ReadOnly              a Double that cannot be written
// and with the flags:
//   --int32-array    ns=2;s=Arr, ten writable Int32 elements 0 to 9
//   --method-add     the object ns=2;s=Methods with ns=2;s=Methods.Add (Int32 a, Int32 b) -> Int32
//   --history N      ns=2;s=Hist.Level, a historizing Double prefilled with N values one second
//                    apart ending at the start, then one a second; aggregates supported. Prints
//                    "history FIRST LAST" (ISO times of the first and last prefilled values)
//                    before "ready P".
//   --vars-period MS the Var<i> Doubles each change every MS milliseconds
//   --max-mi-per-call N  OperationLimits.MaxMonitoredItemsPerCall (i=11714) is N
//   --max-nodes-per-read N  OperationLimits.MaxNodesPerRead (i=11705) is N (100000 unless given)
//   --workbench      a small plant in the plant namespace: the folder ns=2;s=Line1 under Objects
//                    with the pump ns=2;s=Line1.P101 ("Pump P-101") and its Speed (AnalogItemType
//                    Double, EURange 0..2000, "r/min", +1.25 every 100 ms), Running (Boolean true)
//                    and Sensor (Double 0, Bad_SensorFailure), Temperature (Double 95.0, an event
//                    source of the Server object) and on it the ExclusiveLimitAlarm
//                    ns=2;s=Line1.P101.TemperatureHigh (HighLimit 90, severity 700, message "Pump
//                    P-101 temperature high", with ConfirmedState and Confirm), active and
//                    unacknowledged from the start; with --request-log a line "condition" with
//                    AckedState, ConfirmedState and Comment follows each change of it
//   --request-log F  one JSON line per request (service, RequestHandle and the fields tests read)
//                    and one per response (service and RequestHandle, and "done" naming the
//                    service), each with "t", its Unix time in ms
//   --kinds          with --workbench, beside the pump's Speed: ns=2;s=Line1.P101.Small (Double
//                    0.0042), .Huge (Float 3e38), .Avogadro (Double 6.02214076e23), .Wobble (Double
//                    0.004·sin(t / 700 ms)), the writable .NegInf (Double -Infinity) and .Quad
//                    (Double[4]) and the historized Line1.P101.BigI (Int64, 9007199254740993 and
//                    -9007199254740993), .BigU (UInt64, 18446744073709551615 and 1) and .Stamp
//                    (DateTime, 2026-03-01T08:15:30.250Z and 1999-12-31T23:59:59.999Z) and .Drift
//                    (Double, five values within ±0.004, the first -0.0032353191964947722), each
//                    history its values one second apart ending at the start
//   --max-nodes-per-browse N  the most nodes one Browse may name (default 10000); more are
//                    refused with BadTooManyOperations
//   --tree N         about N Objects of FolderType in namespace 2 under ns=2;s=Tree (itself one
//                    of them), four to a parent breadth first and none deeper than 7 below
//                    Objects, each with the two Doubles <id>.A and <id>.B; their NodeIds are
//                    ns=2;s=T1, ns=2;s=T1.2, ns=2;s=T1.2.3 ...
//   --alarms         the alarms and conditions service; the object ns=2;s=Tank, a notifier of the
//                    Server object, with the writable Double ns=2;s=Tank.Level (0.0) as its event
//                    source and the ExclusiveLimitAlarm ns=2;s=Tank.LevelAlarm on it (HighLimit
//                    7.0, with ConfirmedState and Confirm), whose events reach i=2253
// With --user it also accepts that user name and password (UserName tokens), and offers
// Basic256Sha256 beside None. --policies names the policies served instead, each secured one
// with Sign and SignAndEncrypt. --user-cert trusts that X.509 user; --cert and --key give the
// server's own pair; --reject-unknown-certs refuses client certificates it does not trust
// (filed in its rejected/) instead of accepting them. --plain-username puts a UserName token
// policy whose SecurityPolicyUri is the None URI at the head of every endpoint's list, so that a
// password under it travels as clear text. --hostname names the host its endpoint URLs advertise
// (it still listens on 127.0.0.1). --advertise lists the endpoints once more under URL (a relay
// in front of the server), beside its own.
// Prints "ready P" once it listens; stops on SIGTERM or SIGINT.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

const require = createRequire(import.meta.url);
const {
  OPCUAServer, OPCUACertificateManager, Variant, DataType, SecurityPolicy, MessageSecurityMode, UserTokenPolicy,
  UserTokenType, StatusCodes, DataValue, AccessLevelFlag, VariantArrayType,
} = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined) {
    console.error(`ua-server: ${name} needs a value`);
    process.exit(2);
  }
  return v;
}
const port = Number(option("--port", ""));
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  console.error("ua-server: --port P is required");
  process.exit(2);
}
const children = Number(option("--children", "2500"));
const vars = Number(option("--vars", "100"));
const bigBytes = Number(option("--big-value-bytes", String(1024 * 1024)));
const ownPki = !process.argv.includes("--pki");
const user = option("--user", "");
const userName = user.split(":")[0];
const userPassword = user.slice(userName.length + 1);
const pki = option("--pki", "") || fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-server-"));
const policyNames = option("--policies", user ? "None,Basic256Sha256" : "None").split(",").filter((p) => p);
for (const name of policyNames) {
  if (!(name in SecurityPolicy)) {
    console.error(`ua-server: unknown security policy ${name}`);
    process.exit(2);
  }
}
const userCert = option("--user-cert", "");
const ownCert = option("--cert", "");
const ownKey = option("--key", "");
const rejectUnknown = process.argv.includes("--reject-unknown-certs");
const plainUserName = process.argv.includes("--plain-username");
const advertisedHost = option("--hostname", "127.0.0.1");
const advertiseUrl = option("--advertise", "");
const int32Array = process.argv.includes("--int32-array");
const methodAdd = process.argv.includes("--method-add");
const historyCount = Number(option("--history", "0"));
const varsPeriod = Number(option("--vars-period", "0"));
const maxMiPerCall = Number(option("--max-mi-per-call", "0"));
const alarms = process.argv.includes("--alarms");
const workbench = process.argv.includes("--workbench");
const kinds = process.argv.includes("--kinds");
const requestLog = option("--request-log", "");
const treeSize = Number(option("--tree", "0"));
const maxNodesPerBrowse = Number(option("--max-nodes-per-browse", "10000"));
const maxNodesPerRead = Number(option("--max-nodes-per-read", "100000"));

const certificateManager = new OPCUACertificateManager({
  rootFolder: pki, automaticallyAcceptUnknownCertificate: !rejectUnknown,
});
// The user certificates' store too lives under the PKI folder, not in the user's home.
const userCertificateManager = new OPCUACertificateManager({ rootFolder: path.join(pki, "user") });
if (userCert) {
  await userCertificateManager.initialize();
  await userCertificateManager.trustCertificate(fs.readFileSync(userCert));
}
const securityModes = [];
if (policyNames.includes("None")) securityModes.push(MessageSecurityMode.None);
if (policyNames.some((p) => p !== "None")) securityModes.push(MessageSecurityMode.Sign, MessageSecurityMode.SignAndEncrypt);
const server = new OPCUAServer({
  port,
  hostname: advertisedHost,
  host: "127.0.0.1",
  ...(advertiseUrl ? { advertisedEndpoints: [advertiseUrl] } : {}),
  serverCertificateManager: certificateManager,
  userCertificateManager,
  ...(ownCert ? { certificateFile: ownCert, privateKeyFile: ownKey } : {}),
  // With a user, Basic256Sha256 is offered too, so that the password has a policy to be
  // encrypted under on the None endpoint.
  securityPolicies: policyNames.map((p) => SecurityPolicy[p]),
  securityModes,
  allowAnonymous: true,
  userManager: {
    isValidUser: (name, password) => user !== "" && name === userName && password === userPassword,
  },
  maxConnectionsPerEndpoint: 100,
  serverCapabilities: {
    maxBrowseContinuationPoints: 50,
    operationLimits: { maxNodesPerRead, maxNodesPerBrowse,
                       ...(maxMiPerCall > 0 ? { maxMonitoredItemsPerCall: maxMiPerCall } : {}) },
  },
  buildInfo: workbench
    ? { productName: "Korvel test plant", manufacturerName: "Korvel tests", softwareVersion: "1.0.0", buildNumber: "7" }
    : { productName: "korvel test plant", buildNumber: "1" },
});

await server.initialize();
const addressSpace = server.engine.addressSpace;
const ns = addressSpace.registerNamespace("urn:korvel:test:plant");
const objects = addressSpace.rootFolder.objects;

let speed = 0;
const speedVar = ns.addVariable({
  organizedBy: objects, browseName: "Pump 1 Speed", minimumSamplingInterval: 100, nodeId: "s=Pump 1;Speed", dataType: "Double",
  value: { get: () => new Variant({ dataType: DataType.Double, value: speed }) },
});
const timer = setInterval(() => {
  speed = Math.round((speed + 1.25) * 100) / 100;
  speedVar.touchValue?.();
}, 100);

const folder = ns.addFolder(objects, { browseName: "Folder2500", nodeId: "s=Folder2500" });
for (let i = 1; i <= children; ++i) {
  const name = `Child${String(i).padStart(5, "0")}`;
  ns.addObject({ organizedBy: folder, browseName: name, nodeId: `s=Folder2500.${name}` });
}

if (treeSize > 0) {
  // Breadth first, so the depth stays within 7 below Objects: the root is at depth 1, and a
  // branching of four or more holds N Objects within six levels below it for N up to 5,461;
  // a larger tree takes a wider branching.
  let branching = 4;
  const capacity = (b) => { let sum = 0, level = 1; for (let d = 0; d < 7; ++d) { sum += level; level *= b; } return sum; };
  while (capacity(branching) < treeSize) ++branching;
  const addTwo = (object, id) => {
    for (const leaf of ["A", "B"])
      ns.addVariable({ componentOf: object, browseName: `${id}.${leaf}`, nodeId: `s=${id}.${leaf}`, dataType: "Double",
                       value: new Variant({ dataType: DataType.Double, value: 1.5 }) });
  };
  const root = ns.addFolder(objects, { browseName: "Tree", nodeId: "s=T1" });
  addTwo(root, "T1");
  const queue = [{ node: root, id: "T1" }];
  let made = 1;
  for (let head = 0; made < treeSize && head < queue.length; ++head) {
    const parent = queue[head];
    for (let c = 1; c <= branching && made < treeSize; ++c, ++made) {
      const id = `${parent.id}.${c}`;
      const node = ns.addFolder(parent.node, { browseName: id, nodeId: `s=${id}` });
      addTwo(node, id);
      queue.push({ node, id });
    }
  }
}

const bench = ns.addFolder(objects, { browseName: "Bench", nodeId: "s=Bench" });
const benchVars = [];
for (let i = 0; i < vars; ++i) {
  benchVars.push(ns.addVariable({ organizedBy: bench, browseName: `Var${i}`, nodeId: `s=Var${i}`, dataType: "Double",
                                  minimumSamplingInterval: varsPeriod > 0 ? varsPeriod : undefined,
                                  value: new Variant({ dataType: DataType.Double, value: i * 0.5 }) }));
}
let varsTimer = null;
if (varsPeriod > 0) {
  let tick = 0;
  varsTimer = setInterval(() => {
    ++tick;
    const now = new Date();
    benchVars.forEach((v, i) => v.setValueFromSource({ dataType: DataType.Double, value: i * 0.5 + tick },
                                                     StatusCodes.Good, now));
  }, varsPeriod);
}

if (alarms) {
  addressSpace.installAlarmsAndConditionsService();
  const tank = ns.addObject({ organizedBy: objects, browseName: "Tank", nodeId: "s=Tank",
                              notifierOf: addressSpace.rootFolder.objects.server });
  const level = ns.addVariable({ componentOf: tank, browseName: "Tank.Level", nodeId: "s=Tank.Level", dataType: "Double",
                                 eventSourceOf: tank, accessLevel: "CurrentRead | CurrentWrite",
                                 userAccessLevel: "CurrentRead | CurrentWrite",
                                 value: new Variant({ dataType: DataType.Double, value: 0.0 }) });
  const alarm = ns.instantiateExclusiveLimitAlarm("ExclusiveLimitAlarmType", {
    browseName: "Tank.LevelAlarm", nodeId: "s=Tank.LevelAlarm", componentOf: tank, conditionSource: level,
    inputNode: level, highLimit: 7.0, optionals: ["ConfirmedState", "Confirm"],
  });
  alarm.setEnabledState(true);
}

let workbenchTimer = null;
let workbenchAlarm = null;
if (workbench) {
  const line1 = ns.addFolder(objects, { browseName: "Line1", nodeId: "s=Line1" });
  const pump = ns.addObject({ organizedBy: line1, browseName: "P101", displayName: "Pump P-101", nodeId: "s=Line1.P101" });
  let shaft = 0;
  const shaftVar = ns.addAnalogDataItem({
    componentOf: pump, browseName: "Speed", nodeId: "s=Line1.P101.Speed", dataType: "Double",
    description: "Shaft speed from the drive.", minimumSamplingInterval: 100,
    engineeringUnitsRange: { low: 0, high: 2000 },
    engineeringUnits: { namespaceUri: "http://www.opcfoundation.org/UA/units/un/cefact", unitId: 5066068,
                        displayName: { text: "r/min" }, description: { text: "revolutions per minute" } },
    value: { get: () => new Variant({ dataType: DataType.Double, value: shaft }) },
  });
  workbenchTimer = setInterval(() => {
    shaft = Math.round((shaft + 1.25) * 100) / 100;
    shaftVar.touchValue?.();
  }, 100);
  ns.addVariable({ componentOf: pump, browseName: "Running", nodeId: "s=Line1.P101.Running", dataType: "Boolean",
                   value: new Variant({ dataType: DataType.Boolean, value: true }) });
  const sensor = ns.addVariable({ componentOf: pump, browseName: "Sensor", nodeId: "s=Line1.P101.Sensor",
                                  dataType: "Double" });
  sensor.setValueFromSource({ dataType: DataType.Double, value: 0 }, StatusCodes.BadSensorFailure);
  if (!alarms) addressSpace.installAlarmsAndConditionsService();
  const temperature = ns.addVariable({ componentOf: pump, browseName: "Temperature", nodeId: "s=Line1.P101.Temperature",
                                       dataType: "Double", eventSourceOf: addressSpace.rootFolder.objects.server,
                                       value: new Variant({ dataType: DataType.Double, value: 95.0 }) });
  workbenchAlarm = ns.instantiateExclusiveLimitAlarm("ExclusiveLimitAlarmType", {
    browseName: "TemperatureHigh", nodeId: "s=Line1.P101.TemperatureHigh", componentOf: pump,
    conditionSource: temperature, inputNode: temperature, highLimit: 90, optionals: ["ConfirmedState", "Confirm"],
  });
  workbenchAlarm.setEnabledState(true);
  // The alarm evaluates its input on a change; the temperature then stays at 95, so node-opcua
  // does not write its own message over ours again.
  temperature.setValueFromSource({ dataType: DataType.Double, value: 95.0 });
  workbenchAlarm.raiseNewCondition({ message: "Pump P-101 temperature high", severity: 700, retain: true });
}

const big = Buffer.alloc(bigBytes);
for (let i = 0; i < bigBytes; ++i) big[i] = i & 0xff;
ns.addVariable({ organizedBy: objects, browseName: "BigValue", nodeId: "s=BigValue", dataType: "ByteString",
                 value: new Variant({ dataType: DataType.ByteString, value: big }) });

ns.addVariable({ organizedBy: objects, browseName: "ReadOnly", nodeId: "s=ReadOnly", dataType: "Double",
                 accessLevel: "CurrentRead", userAccessLevel: "CurrentRead",
                 value: new Variant({ dataType: DataType.Double, value: 42.5 }) });

if (int32Array) {
  ns.addVariable({ organizedBy: objects, browseName: "Arr", nodeId: "s=Arr", dataType: "Int32", valueRank: 1,
                   arrayDimensions: [10], accessLevel: "CurrentRead | CurrentWrite",
                   userAccessLevel: "CurrentRead | CurrentWrite",
                   value: new Variant({ dataType: DataType.Int32, arrayType: 1, value: Int32Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]) }) });
}

if (methodAdd) {
  const methods = ns.addObject({ organizedBy: objects, browseName: "Methods", nodeId: "s=Methods" });
  const add = ns.addMethod(methods, {
    browseName: "Add", nodeId: "s=Methods.Add",
    inputArguments: [
      { name: "a", dataType: DataType.Int32, description: { text: "the first addend" } },
      { name: "b", dataType: DataType.Int32, description: { text: "the second addend" } },
    ],
    outputArguments: [{ name: "sum", dataType: DataType.Int32, description: { text: "a + b" } }],
  });
  add.bindMethod((inputArguments, context, callback) => {
    const sum = (inputArguments[0].value + inputArguments[1].value) | 0;
    callback(null, { statusCode: StatusCodes.Good, outputArguments: [{ dataType: DataType.Int32, value: sum }] });
  });
}

let historyTimer = null;
if (historyCount > 0) {
  const { addAggregateSupport } = require("node-opcua-aggregates");
  addAggregateSupport(addressSpace);
  // No initial value: the in-memory historian keeps values in arrival order, and the current
  // value stamped now would come ahead of the prefilled ones.
  const level = ns.addVariable({ organizedBy: objects, browseName: "Hist.Level", nodeId: "s=Hist.Level",
                                 dataType: "Double", historizing: true,
                                 accessLevel: "CurrentRead | HistoryRead", userAccessLevel: "CurrentRead | HistoryRead" });
  addressSpace.installHistoricalDataNode(level, { maxOnlineValues: historyCount + 100000 });
  const end = Math.floor(Date.now() / 1000) * 1000;
  const first = end - (historyCount - 1) * 1000;
  const valueAt = (t) => Math.round((50 + 20 * Math.sin(t / 60000)) * 1000) / 1000;
  for (let i = 0; i < historyCount; ++i) {
    const t = new Date(first + i * 1000);
    level.setValueFromSource({ dataType: DataType.Double, value: valueAt(t.getTime()) }, StatusCodes.Good, t);
  }
  let next = end + 1000;
  historyTimer = setInterval(() => {
    const t = new Date(next);
    next += 1000;
    level.setValueFromSource({ dataType: DataType.Double, value: valueAt(t.getTime()) }, StatusCodes.Good, t);
  }, 1000);
  console.log(`history ${new Date(first).toISOString()} ${new Date(end).toISOString()}`);
}

if (requestLog) {
  const log = fs.openSync(requestLog, "a");
  const nodeText = (n) => (n ? n.toString() : "");
  const write = (record) => fs.writeSync(log, JSON.stringify(record) + "\n");
  const service = (message) => (message?.schema?.name ?? message?.constructor?.name ?? "?").replace(/(Request|Response)$/, "");
  server.on("request", (request) => {
    const record = { kind: "request", t: Date.now(), service: service(request),
                     handle: request.requestHeader?.requestHandle ?? 0 };
    switch (record.service) {
      case "CreateSubscription":
        record.interval = request.requestedPublishingInterval;
        record.lifetime = request.requestedLifetimeCount;
        record.keepalive = request.requestedMaxKeepAliveCount;
        break;
      case "ModifySubscription":
        record.subscription = request.subscriptionId;
        record.interval = request.requestedPublishingInterval;
        break;
      case "SetPublishingMode":
        record.subscriptions = [...(request.subscriptionIds ?? [])];
        record.enabled = request.publishingEnabled;
        break;
      case "CreateMonitoredItems":
        record.subscription = request.subscriptionId;
        record.items = (request.itemsToCreate ?? []).map((i) => {
          const filter = i.requestedParameters?.filter;
          const kind = filter ? (filter.schema?.name ?? filter.constructor?.name ?? "") : "";
          return { node: nodeText(i.itemToMonitor?.nodeId), attribute: i.itemToMonitor?.attributeId,
                   sampling: i.requestedParameters?.samplingInterval, queue: i.requestedParameters?.queueSize,
                   filter: kind, select: filter?.selectClauses ? filter.selectClauses.length : 0 };
        });
        break;
      case "DeleteMonitoredItems":
        record.subscription = request.subscriptionId;
        record.items = [...(request.monitoredItemIds ?? [])];
        break;
      case "DeleteSubscriptions":
        record.subscriptions = [...(request.subscriptionIds ?? [])];
        break;
      case "Read":
        record.nodes = (request.nodesToRead ?? []).map((r) => nodeText(r.nodeId));
        record.attributes = (request.nodesToRead ?? []).map((r) => r.attributeId);
        break;
      case "Browse":
        record.nodes = (request.nodesToBrowse ?? []).map((b) => nodeText(b.nodeId));
        record.directions = (request.nodesToBrowse ?? []).map((b) => b.browseDirection);
        record.masks = (request.nodesToBrowse ?? []).map((b) => b.resultMask);
        break;
      case "ActivateSession":
        record.user = request.userIdentityToken?.userName ?? "";
        break;
      default:
        break;
    }
    write(record);
  });
  server.on("response", (response) => {
    const name = service(response);
    write({ kind: "response", t: Date.now(), service: name, done: name, handle: response.responseHeader?.requestHandle ?? 0 });
  });
  if (workbenchAlarm) {
    // One line once a change has settled: Acknowledge changes the state, then the comment.
    let queued = false;
    const value = (v) => v.readValue().value.value;
    const condition = () => {
      if (queued) return;
      queued = true;
      setImmediate(() => {
        queued = false;
        write({ kind: "condition", node: "ns=2;s=Line1.P101.TemperatureHigh", acked: value(workbenchAlarm.ackedState.id),
                confirmed: value(workbenchAlarm.confirmedState.id), comment: value(workbenchAlarm.comment)?.text ?? "" });
      });
    };
    for (const state of [workbenchAlarm.ackedState, workbenchAlarm.confirmedState, workbenchAlarm.comment])
      state.on("value_changed", condition);
  }
}

// --workbench, the write, call and history nodes of the pump: ns=2;s=Line1.P101.Setpoint (Double,
// read-write, EURange 0..100, "%"), .Clamped (Double, read-write, keeps min(v, 50) and answers
// Good), .UserRO (written by nobody: UserAccessLevel CurrentRead), .Arr (Int32[10], read-write),
// the methods .Add (Int32, Int32 -> Int32), .Refuse (Bad_InvalidArgument, its input
// Bad_OutOfRange) and .When (one DateTime), and .Level, a historized Double of 2500 values one
// second apart ending at the start ("level FIRST LAST" is printed before "ready P"). With a request
// log, one "detail" line per Write, Call, Read (its maxAge) and HistoryRead.
// The pump's Description reads "Feed pump of line 1." and the BuildInfo names "Korvel test plant"
// by "Korvel tests", version 1.0.0, build 7.
if (workbench) {
  const pump = addressSpace.findNode(`ns=${ns.index};s=Line1.P101`);
  pump.setDescription("Feed pump of line 1.");
  ns.addAnalogDataItem({
    componentOf: pump, browseName: "Setpoint", nodeId: "s=Line1.P101.Setpoint", dataType: "Double",
    accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite",
    engineeringUnitsRange: { low: 0, high: 100 },
    engineeringUnits: { namespaceUri: "http://www.opcfoundation.org/UA/units/un/cefact", unitId: 20529,
                        displayName: { text: "%" }, description: { text: "percent" } },
    value: new Variant({ dataType: DataType.Double, value: 10 }),
  });
  let clamped = 0;
  ns.addVariable({
    componentOf: pump, browseName: "Clamped", nodeId: "s=Line1.P101.Clamped", dataType: "Double",
    accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite",
    value: {
      get: () => new Variant({ dataType: DataType.Double, value: clamped }),
      set: (variant) => { clamped = Math.min(variant.value, 50); return StatusCodes.Good; },
    },
  });
  ns.addVariable({ componentOf: pump, browseName: "UserRO", nodeId: "s=Line1.P101.UserRO", dataType: "Double",
                   accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead",
                   value: new Variant({ dataType: DataType.Double, value: 1 }) });
  ns.addVariable({ componentOf: pump, browseName: "Arr", nodeId: "s=Line1.P101.Arr", dataType: "Int32", valueRank: 1,
                   arrayDimensions: [10], accessLevel: "CurrentRead | CurrentWrite",
                   userAccessLevel: "CurrentRead | CurrentWrite",
                   value: new Variant({ dataType: DataType.Int32, arrayType: 1, value: Int32Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]) }) });
  const addMethod = ns.addMethod(pump, {
    browseName: "Add", nodeId: "s=Line1.P101.Add",
    inputArguments: [{ name: "a", dataType: DataType.Int32 }, { name: "b", dataType: DataType.Int32 }],
    outputArguments: [{ name: "sum", dataType: DataType.Int32 }],
  });
  addMethod.bindMethod((inputs, context, callback) => {
    callback(null, { statusCode: StatusCodes.Good,
                     outputArguments: [{ dataType: DataType.Int32, value: (inputs[0].value + inputs[1].value) | 0 }] });
  });
  const refuse = ns.addMethod(pump, {
    browseName: "Refuse", nodeId: "s=Line1.P101.Refuse", inputArguments: [{ name: "n", dataType: DataType.Int32 }],
    outputArguments: [],
  });
  refuse.bindMethod((inputs, context, callback) => {
    callback(null, { statusCode: StatusCodes.BadInvalidArgument, inputArgumentResults: [StatusCodes.BadOutOfRange] });
  });
  const when = ns.addMethod(pump, {
    browseName: "When", nodeId: "s=Line1.P101.When", inputArguments: [{ name: "at", dataType: DataType.DateTime }],
    outputArguments: [],
  });
  when.bindMethod((inputs, context, callback) => callback(null, { statusCode: StatusCodes.Good, outputArguments: [] }));

  if (historyCount === 0) {
    const { addAggregateSupport } = require("node-opcua-aggregates");
    addAggregateSupport(addressSpace);
  }
  const level = ns.addVariable({ componentOf: pump, browseName: "Level", nodeId: "s=Line1.P101.Level",
                                 dataType: "Double", historizing: true,
                                 accessLevel: "CurrentRead | HistoryRead", userAccessLevel: "CurrentRead | HistoryRead" });
  addressSpace.installHistoricalDataNode(level, { maxOnlineValues: 2500 + 1000 });
  const levelEnd = Math.floor(Date.now() / 1000) * 1000;
  const levelFirst = levelEnd - 2499 * 1000;
  for (let i = 0; i < 2500; ++i) {
    const t = new Date(levelFirst + i * 1000);
    level.setValueFromSource({ dataType: DataType.Double, value: Math.round((40 + 10 * Math.sin(i / 90)) * 1000) / 1000 },
                             StatusCodes.Good, t);
  }
  console.log(`level ${new Date(levelFirst).toISOString()} ${new Date(levelEnd).toISOString()}`);

  if (kinds) {
    ns.addVariable({ componentOf: pump, browseName: "Small", nodeId: "s=Line1.P101.Small", dataType: "Double",
                     value: new Variant({ dataType: DataType.Double, value: 0.0042 }) });
    ns.addVariable({ componentOf: pump, browseName: "Huge", nodeId: "s=Line1.P101.Huge", dataType: "Float",
                     value: new Variant({ dataType: DataType.Float, value: 3e38 }) });
    ns.addVariable({ componentOf: pump, browseName: "Avogadro", nodeId: "s=Line1.P101.Avogadro", dataType: "Double",
                     value: new Variant({ dataType: DataType.Double, value: 6.02214076e23 }) });
    ns.addVariable({ componentOf: pump, browseName: "Wobble", nodeId: "s=Line1.P101.Wobble", dataType: "Double",
                     minimumSamplingInterval: 100,
                     value: { get: () => new Variant({ dataType: DataType.Double, value: 0.004 * Math.sin(Date.now() / 700) }) } });
    ns.addVariable({ componentOf: pump, browseName: "Quad", nodeId: "s=Line1.P101.Quad", dataType: "Double", valueRank: 1,
                     arrayDimensions: [4], accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite",
                     value: new Variant({ dataType: DataType.Double, arrayType: VariantArrayType.Array,
                                          value: new Float64Array([0.1, 1234.5678, -0.004, 6.02214076e23]) }) });
    ns.addVariable({ componentOf: pump, browseName: "NegInf", nodeId: "s=Line1.P101.NegInf", dataType: "Double",
                     accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite",
                     value: new Variant({ dataType: DataType.Double, value: -Infinity }) });
    // Int64 and UInt64 go as [high, low] 32-bit words: values past 2^53 stay exact.
    const histories = [
      ["BigI", "Int64", DataType.Int64, [[0x00200000, 1], [0xFFDFFFFF, 0xFFFFFFFF]]],
      ["BigU", "UInt64", DataType.UInt64, [[0xFFFFFFFF, 0xFFFFFFFF], [0, 1]]],
      ["Stamp", "DateTime", DataType.DateTime, [new Date("2026-03-01T08:15:30.250Z"), new Date("1999-12-31T23:59:59.999Z")]],
      ["Drift", "Double", DataType.Double, [-0.0032353191964947722, 0.0012, 0.0039, -0.0007, 0.0025]],
    ];
    const kindsEnd = Math.floor(Date.now() / 1000) * 1000;
    for (const [name, typeName, dataType, values] of histories) {
      const node = ns.addVariable({ componentOf: pump, browseName: name, nodeId: `s=Line1.P101.${name}`,
                                    dataType: typeName, historizing: true,
                                    accessLevel: "CurrentRead | HistoryRead", userAccessLevel: "CurrentRead | HistoryRead" });
      addressSpace.installHistoricalDataNode(node, { maxOnlineValues: 100 });
      values.forEach((value, i) => node.setValueFromSource(new Variant({ dataType, arrayType: VariantArrayType.Scalar, value }),
                                                           StatusCodes.Good,
                                                           new Date(kindsEnd - (values.length - 1 - i) * 1000)));
    }
  }

  if (requestLog) {
    const detailLog = fs.openSync(requestLog, "a");
    const text = (n) => (n ? n.toString() : "");
    const plain = (v) => (v === undefined || v === null ? null : ArrayBuffer.isView(v) ? Array.from(v) : v);
    server.on("request", (request) => {
      const name = (request?.schema?.name ?? request?.constructor?.name ?? "?").replace(/Request$/, "");
      const detail = { kind: "detail", service: name };
      if (name === "Write") {
        detail.writes = (request.nodesToWrite ?? []).map((w) => ({
          node: text(w.nodeId), value: plain(w.value?.value?.value), indexRange: w.indexRange ? w.indexRange.toString() : "" }));
      } else if (name === "Call") {
        detail.calls = (request.methodsToCall ?? []).map((c) => ({
          object: text(c.objectId), method: text(c.methodId), inputs: (c.inputArguments ?? []).map((a) => plain(a.value)) }));
      } else if (name === "Read") {
        detail.maxAge = request.maxAge;
      } else if (name === "HistoryRead") {
        const details = request.historyReadDetails;
        detail.details = details?.schema?.name ?? details?.constructor?.name ?? "";
        detail.numValuesPerNode = details?.numValuesPerNode ?? 0;
        detail.release = request.releaseContinuationPoints;
        detail.continuationPoints = (request.nodesToRead ?? []).filter((n) => n.continuationPoint && n.continuationPoint.length > 0).length;
      } else {
        return;
      }
      fs.writeSync(detailLog, JSON.stringify(detail) + "\n");
    });
  }
}

await server.start();
if (plainUserName) {
  for (const endpoint of server.endpoints) {
    for (const description of endpoint.endpointDescriptions()) {
      description.userIdentityTokens.unshift(new UserTokenPolicy({
        policyId: "username_plain", tokenType: UserTokenType.UserName, securityPolicyUri: SecurityPolicy.None,
      }));
    }
  }
}
console.log(`ready ${port}`);

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  clearInterval(timer);
  if (historyTimer) clearInterval(historyTimer);
  if (varsTimer) clearInterval(varsTimer);
  if (workbenchTimer) clearInterval(workbenchTimer);
  if (ownPki) fs.rmSync(pki, { recursive: true, force: true });
  try { await server.shutdown(0); } catch (e) { /* already down */ }
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
