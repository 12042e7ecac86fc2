// node ua-sim-check.mjs URL SUITE [--control FIFO] [options]
//
// node-opcua's client against the simulator's plant: one suite of checks. Against
// opc_sim_plant_server: plant, calls, writes, history, alarms or faults; --control names the
// server's standard input (a FIFO the test made), through which "advance MS" and
// "fault <id> on|off" reach it. Against the running simulator (opc_sim_host): endpoints,
// identities, subscription, lose-publish, short-token, reject-clients, expired, restart, read and
// ipv6; there the control lines are "on ID" and "off ID". Their options: --password PW,
// --user-cert FILE --user-key FILE, --clear, --endpoints all|none|encrypted, --revise, --secure,
// --pki DIR.
// Prints each failed check, then "N passed, M failed"; exits 1 on a failure. The client keeps
// its PKI in a fresh folder and retries a connection at most three times.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";

import { option, checkRun } from "./ua-check-run.mjs";

const require = createRequire(import.meta.url);
const {
  OPCUAClient, OPCUACertificateManager, AttributeIds, DataType, StatusCodes, BrowseDirection, HistoryReadRequest,
  ReadRawModifiedDetails, TimestampsToReturn, AggregateFunction, ClientSubscription, ClientMonitoredItem,
  constructEventFilter, callConditionRefresh, SimpleAttributeOperand, LocalizedText, Variant,
  MessageSecurityMode, SecurityPolicy, UserTokenType, PublishRequest, RepublishRequest, MonitoringMode,
  ContentFilter, ContentFilterElement, FilterOperator, LiteralOperand, ElementOperand, resolveNodeId,
} = require("node-opcua");
const crypto = require("crypto");
const { exploreCertificate } = require("node-opcua-crypto");
import { ANALOG, MULTISTATE, BASE, VARIABLES } from "./ua-sim-plant.mjs";
// node-opcua hands the bracketed host of "opc.tcp://[::1]:P" to the socket as it stands; the
// socket wants the bare address.
const net = require("node:net");
const plainCreateConnection = net.createConnection;
net.createConnection = (options, ...rest) => {
  if (options && typeof options === "object" && typeof options.host === "string")
    options = { ...options, host: options.host.replace(/^\[(.*)\]$/, "$1") };
  return plainCreateConnection.call(net, options, ...rest);
};

const [url, suite] = process.argv.slice(2);
if (!url || !suite) {
  console.error("usage: node ua-sim-check.mjs URL SUITE [--control FIFO]");
  process.exit(2);
}
if (!/^opc\.tcp:\/\/(127\.0\.0\.1|localhost|\[::1\]):\d+/.test(url)) {
  console.error("ua-sim-check: only loopback servers");
  process.exit(2);
}
const control = option("--control", "");
const mode = option("--mode", "");

const { pkiRoot, check, run } = checkRun("ua-sim-check");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const send = (line) => fs.appendFileSync(control, line + "\n");
const s = (id) => `ns=2;s=${id}`;

async function withSession(body) {
  return sessionOn({ extra: { connectionStrategy: { maxRetry: 3, initialDelay: 100, maxDelay: 500 } } }, body);
}

async function subscribe(session) {
  const subscription = ClientSubscription.create(session, {
    requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
    maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
  });
  await new Promise((resolve, reject) => {
    subscription.once("started", resolve);
    subscription.once("internal_error", reject);
  });
  return subscription;
}
async function watchValue(subscription, nodeId) {
  const item = ClientMonitoredItem.create(subscription, { nodeId, attributeId: AttributeIds.Value },
                                          { samplingInterval: 50, queueSize: 100, discardOldest: true },
                                          TimestampsToReturn.Both);
  const values = [];
  item.on("changed", (v) => values.push(v));
  await new Promise((resolve, reject) => {
    item.once("initialized", resolve);
    item.once("err", (m) => reject(new Error(String(m))));
  });
  return values;
}
async function until(predicate, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await sleep(20);
  }
  return predicate();
}

async function browseForward(session, nodeId) {
  const r = await session.browse({ nodeId, browseDirection: BrowseDirection.Forward, includeSubtypes: true,
                                   referenceTypeId: "i=33", resultMask: 63 });
  return r.references ?? [];
}
async function typeDefinition(session, nodeId) {
  const r = await session.browse({ nodeId, browseDirection: BrowseDirection.Forward, includeSubtypes: false,
                                   referenceTypeId: "i=40", resultMask: 63 });
  return r.references?.[0]?.nodeId?.toString();
}

async function plantSuite() {
  await withSession(async (session) => {
    const objects = (await browseForward(session, "i=85")).map((r) => r.browseName.toString());
    check("Objects organizes Plant and DeviceSet", objects.includes("2:Plant") && objects.includes("3:DeviceSet"),
          objects.join(" "));
    const device = (await browseForward(session, "ns=3;i=5001")).map((r) => r.nodeId.toString());
    check("DeviceSet holds Devices.RTU7", device.includes(s("Devices.RTU7")), device.join(" "));
    const reached = new Set();
    const queue = [s("Plant")];
    while (queue.length) {
      const node = queue.shift();
      for (const r of await browseForward(session, node)) {
        const id = r.nodeId.toString();
        if (!reached.has(id)) {
          reached.add(id);
          if (r.nodeClass === 1) queue.push(id);
        }
      }
    }
    check("Plant reaches the equipment", reached.has(s("Storage.T301.Level")) && reached.has(s("Intake.P101.Start")));
    check("Devices.RTU7 is not reachable from Plant", !reached.has(s("Devices.RTU7")));
    const ns = (await session.read({ nodeId: "i=2255", attributeId: AttributeIds.Value })).value.value;
    check("NamespaceArray: the plant at 2, DI at 3",
          ns[2] === "urn:korvel:sim:water-plant" && ns[3] === "http://opcfoundation.org/UA/DI/", JSON.stringify(ns));

    for (const [name, dataType, type, access, historizing, sampling] of VARIABLES) {
      const nodeId = s(name);
      const read = await session.read([AttributeIds.DataType, AttributeIds.AccessLevel, AttributeIds.UserAccessLevel,
                                       AttributeIds.Historizing, AttributeIds.MinimumSamplingInterval,
                                       AttributeIds.ValueRank].map((attributeId) => ({ nodeId, attributeId })));
      check(`${name} DataType`, read[0].value.value?.value === dataType, read[0].value.value?.toString());
      check(`${name} AccessLevel`, read[1].value.value === access && read[2].value.value === access,
            `${read[1].value.value} ${read[2].value.value}`);
      check(`${name} Historizing`, read[3].value.value === historizing);
      check(`${name} MinimumSamplingInterval`, read[4].value.value === sampling, String(read[4].value.value));
      check(`${name} ValueRank`, read[5].value.value === -1);
      check(`${name} TypeDefinition`, (await typeDefinition(session, nodeId)) === `ns=0;i=${type}`);
    }

    const props = await session.read([
      { nodeId: s("Intake.P101.Speed.EngineeringUnits"), attributeId: AttributeIds.Value },
      { nodeId: s("Intake.P101.FaultCode.EnumValues"), attributeId: AttributeIds.Value },
      { nodeId: s("Intake.P102.FaultCode.ValueAsText"), attributeId: AttributeIds.Value },
      { nodeId: s("Dosing.DosingSetpoint.EURange"), attributeId: AttributeIds.Value },
    ]);
    const eu = props[0].value.value;
    check("P101 Speed EngineeringUnits", eu?.unitId === 5394509 && eu?.displayName?.text === "r/min" &&
          eu?.namespaceUri === "http://www.opcfoundation.org/UA/units/un/cefact", JSON.stringify(eu));
    const enums = (props[1].value.value ?? []).map((e) => `${e.value[1]} ${e.displayName.text}`);
    check("FaultCode EnumValues", JSON.stringify(enums) === JSON.stringify(["0 none", "12 overcurrent", "31 dry run"]),
          JSON.stringify(enums));
    check("FaultCode ValueAsText", props[2].value.value?.text === "none");
    const shape = await session.read([
      { nodeId: s("Intake.P101.FaultCode.EnumValues"), attributeId: AttributeIds.ValueRank },
      { nodeId: s("Intake.P101.FaultCode.EnumValues"), attributeId: AttributeIds.ArrayDimensions },
    ]);
    const dims = shape[1].value.value === null ? null : Array.from(shape[1].value.value ?? []);
    check("FaultCode EnumValues is one dimension of any length", shape[0].value.value === 1 &&
          (dims === null || JSON.stringify(dims) === "[0]"), `${shape[0].value.value} ${JSON.stringify(dims)}`);
    check("DosingSetpoint EURange 0 to 5", props[3].value.value?.low === 0 && props[3].value.value?.high === 5);

    const values = await session.read(["Intake.P102.Speed", "Intake.P101.Speed", "Filtration.F202.Turbidity",
                                       "Devices.RTU7.OutletFlow", "Intake.P101.Running", "Devices.RTU7.Online"]
                                        .map((n) => ({ nodeId: s(n), attributeId: AttributeIds.Value })));
    check("P102 Speed reads 0", values[0].value.value === 0);
    check("P101 Speed about 1462", Math.abs(values[1].value.value - 1462) <= 22, String(values[1].value.value));
    check("F202 Turbidity is Bad_SensorFailure", values[2].statusCode === StatusCodes.BadSensorFailure,
          values[2].statusCode.name);
    check("RTU7 OutletFlow is Uncertain_LastUsableValue", values[3].statusCode === StatusCodes.UncertainLastUsableValue &&
          values[3].value.value === 412.6, values[3].statusCode.name);
    const start = values[4].serverTimestamp.getTime() + 3 * 3600 * 1000;
    check("P101 Running: server timestamp three hours before start", Math.abs(Date.now() - start) < 60000,
          values[4].serverTimestamp.toISOString());
    check("P101 Running: source 74 s before its server timestamp",
          values[4].serverTimestamp.getTime() - values[4].sourceTimestamp.getTime() === 74000);
    check("RTU7 OutletFlow: source timestamp 372 s before start",
          start - values[3].sourceTimestamp.getTime() === 372000, values[3].sourceTimestamp.toISOString());
    check("RTU7 Online reads false", values[5].value.value === false);
  });
}

async function callsSuite() {
  await withSession(async (session) => {
    const u16 = (value) => ({ dataType: DataType.UInt16, value });
    const bool = (value) => ({ dataType: DataType.Boolean, value });
    const backwash = (filter, args) =>
      session.call({ objectId: s(`Filtration.${filter}`), methodId: s(`Filtration.${filter}.StartBackwash`),
                     inputArguments: args });
    const results = (r) => JSON.stringify((r.inputArgumentResults ?? []).map((c) => c.name));
    const first = await backwash("F201", [u16(120), bool(false)]);
    check("StartBackwash F201 is Good", first.statusCode === StatusCodes.Good, first.statusCode.name);
    check("the first BackwashId is 4182", first.outputArguments?.[0]?.value === 4182,
          String(first.outputArguments?.[0]?.value));
    const refused = await backwash("F202", [u16(120), bool(false)]);
    check("F202 is refused while F201 backwashes", refused.statusCode === StatusCodes.BadInvalidArgument &&
          results(refused) === '["Good","Good"]', `${refused.statusCode.name} ${results(refused)}`);
    const again = await backwash("F201", [u16(300), bool(true)]);
    check("F201 again is refused", again.statusCode === StatusCodes.BadInvalidArgument);
    const low = await backwash("F202", [u16(119), bool(false)]);
    check("119 s is out of range", results(low) === '["BadOutOfRange","Good"]', results(low));
    const high = await backwash("F202", [u16(901), bool(false)]);
    check("901 s is out of range", results(high) === '["BadOutOfRange","Good"]', results(high));
    const text = await backwash("F202", [{ dataType: DataType.String, value: "soon" }, bool(false)]);
    check("a String duration is a type mismatch", text.statusCode === StatusCodes.BadInvalidArgument &&
          results(text) === '["BadTypeMismatch","Good"]', results(text));
    const one = await backwash("F202", [u16(120)]);
    check("one argument is Bad_ArgumentsMissing", one.statusCode === StatusCodes.BadArgumentsMissing,
          one.statusCode.name);
    send("advance 121000");
    const ended = await until(async () => {
      const v = await session.read({ nodeId: s("Filtration.F201.BackwashActive"), attributeId: AttributeIds.Value });
      return v.value.value === false;
    }, 2000);
    check("the backwash ends after 120 s", ended);
    const second = await backwash("F202", [u16(900), bool(false)]);
    check("the next BackwashId is 4183", second.statusCode === StatusCodes.Good &&
          second.outputArguments?.[0]?.value === 4183, `${second.statusCode.name} ${second.outputArguments?.[0]?.value}`);

    const startArg = await session.call({ objectId: s("Intake.P101"), methodId: s("Intake.P101.Start"),
                                          inputArguments: [u16(1)] });
    check("Start with an argument is Bad_TooManyArguments", startArg.statusCode === StatusCodes.BadTooManyArguments,
          startArg.statusCode.name);
    const wrong = await session.call({ objectId: s("Filtration.F201"), methodId: s("Intake.P101.Start"),
                                       inputArguments: [] });
    check("a method on the wrong object is Bad_MethodInvalid", wrong.statusCode === StatusCodes.BadMethodInvalid,
          wrong.statusCode.name);
    const start = await session.call({ objectId: s("Intake.P102"), methodId: s("Intake.P102.Start"),
                                       inputArguments: [] });
    check("P102 Start is Good", start.statusCode === StatusCodes.Good, start.statusCode.name);
    const t0 = Date.now();
    const moving = await until(async () => {
      const v = await session.read([{ nodeId: s("Intake.P102.Running"), attributeId: AttributeIds.Value },
                                    { nodeId: s("Intake.P102.Speed"), attributeId: AttributeIds.Value }]);
      return v[0].value.value === true && v[1].value.value !== 0;
    }, 200);
    check("P102 runs with a speed within 200 ms", moving, `${Date.now() - t0} ms`);
    const stop = await session.call({ objectId: s("Intake.P101"), methodId: s("Intake.P101.Stop"), inputArguments: [] });
    check("P101 Stop is Good", stop.statusCode === StatusCodes.Good);
    const stopped = await until(async () => {
      const v = await session.read({ nodeId: s("Intake.P101.Speed"), attributeId: AttributeIds.Value });
      return v.value.value === 0;
    }, 1000);
    check("P101's speed reads 0 after Stop", stopped);
  });
}

async function writesSuite() {
  await withSession(async (session) => {
    const subscription = await subscribe(session);
    const seen = await watchValue(subscription, s("Dosing.DosingSetpoint"));
    const write = (node, value, extra = {}) =>
      session.write({ nodeId: s(node), attributeId: AttributeIds.Value, value: { value }, ...extra });
    const read = async (node) => (await session.read({ nodeId: s(node), attributeId: AttributeIds.Value })).value.value;
    const dbl = (value) => ({ dataType: DataType.Double, value });
    const before = Date.now();
    const ok = await write("Dosing.DosingSetpoint", dbl(1.5));
    check("1.5 is Good", ok === StatusCodes.Good, ok.name);
    const back = await session.read({ nodeId: s("Dosing.DosingSetpoint"), attributeId: AttributeIds.Value });
    check("1.5 reads back", back.value.value === 1.5 && back.statusCode === StatusCodes.Good);
    check("its timestamps are the write's", Math.abs(back.serverTimestamp.getTime() - before) < 5000 &&
          back.sourceTimestamp.getTime() === back.serverTimestamp.getTime());
    const stamp = new Date(Math.floor(Date.now() / 1000) * 1000 - 3600 * 1000);
    const stamped = await session.write({ nodeId: s("Intake.P102.SpeedSetpoint"), attributeId: AttributeIds.Value,
                                          value: { value: dbl(1234), sourceTimestamp: stamp } });
    const stampedBack = await session.read({ nodeId: s("Intake.P102.SpeedSetpoint"), attributeId: AttributeIds.Value });
    check("a write with a SourceTimestamp is Good and keeps it",
          stamped === StatusCodes.Good && stampedBack.value.value === 1234 &&
          stampedBack.sourceTimestamp?.getTime() === stamp.getTime(),
          `${stamped.name} ${stampedBack.value.value} ${stampedBack.sourceTimestamp?.toISOString()}`);
    const serverStamped = await session.write({ nodeId: s("Intake.P102.SpeedSetpoint"), attributeId: AttributeIds.Value,
                                                value: { value: dbl(1235), serverTimestamp: stamp } });
    check("a write with a ServerTimestamp is Bad_WriteNotSupported", serverStamped === StatusCodes.BadWriteNotSupported,
          serverStamped.name);
    const clamped = await write("Dosing.DosingSetpoint", dbl(2.5));
    check("2.5 is Good_Clamped", clamped === StatusCodes.GoodClamped, clamped.name);
    check("2.5 stores 2.0", (await read("Dosing.DosingSetpoint")) === 2.0);
    check("a monitored item receives the clamped value",
          await until(() => seen.some((v) => v.value.value === 2.0), 3000), JSON.stringify(seen.map((v) => v.value.value)));
    const nan = await write("Dosing.DosingSetpoint", dbl(NaN));
    check("NaN is Bad_OutOfRange", nan === StatusCodes.BadOutOfRange, nan.name);
    check("NaN leaves the value", (await read("Dosing.DosingSetpoint")) === 2.0);
    const low = await write("Dosing.DosingSetpoint", dbl(0.1));
    check("0.1 is Good_Clamped to 0.2", low === StatusCodes.GoodClamped && (await read("Dosing.DosingSetpoint")) === 0.2);
    const inf = await write("Dosing.DosingSetpoint", dbl(Infinity));
    check("+inf is Good_Clamped to 2.0", inf === StatusCodes.GoodClamped && (await read("Dosing.DosingSetpoint")) === 2.0);
    const speedInf = await write("Intake.P101.SpeedSetpoint", dbl(Infinity));
    check("+inf on a speed setpoint is Good", speedInf === StatusCodes.Good && (await read("Intake.P101.SpeedSetpoint")) === Infinity);
    const big = await write("Intake.P102.SpeedSetpoint", dbl(3000));
    check("3000 beyond the EURange is Good", big === StatusCodes.Good, big.name);
    const float = await write("Intake.P102.SpeedSetpoint", { dataType: DataType.Float, value: 1 });
    check("a Float is Bad_TypeMismatch", float === StatusCodes.BadTypeMismatch, float.name);
    const int = await write("Intake.P102.SpeedSetpoint", { dataType: DataType.Int32, value: 1 });
    check("an Int32 is Bad_TypeMismatch", int === StatusCodes.BadTypeMismatch, int.name);
    const range = await write("Intake.P102.SpeedSetpoint", dbl(1), { indexRange: "0" });
    check("IndexRange 0 is Bad_IndexRangeInvalid", range === StatusCodes.BadIndexRangeInvalid, range.name);
    const name = await session.write({ nodeId: s("Intake.P102.SpeedSetpoint"), attributeId: AttributeIds.DisplayName,
                                       value: { value: { dataType: DataType.LocalizedText, value: new LocalizedText({ text: "x" }) } } });
    check("DisplayName is Bad_NotWritable", name === StatusCodes.BadNotWritable, name.name);
    const speed = await write("Intake.P101.Speed", dbl(1));
    check("a measured value is Bad_UserAccessDenied", speed === StatusCodes.BadUserAccessDenied, speed.name);
    const none = await write("No.Such.Node", dbl(1));
    check("an unknown node is Bad_NodeIdUnknown", none === StatusCodes.BadNodeIdUnknown, none.name);
    await subscription.terminate();
  });
}

async function historySuite() {
  await withSession(async (session) => {
    const second = 1000;
    const now = Date.now();
    const raw = (nodeId, start, end, count, continuationPoint) =>
      session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: new ReadRawModifiedDetails({ isReadModified: false, startTime: start === null ? null : new Date(start),
                                                         endTime: end === null ? null : new Date(end), numValuesPerNode: count,
                                                         returnBounds: false }),
        timestampsToReturn: TimestampsToReturn.Source, releaseContinuationPoints: false,
        nodesToRead: [{ nodeId, continuationPoint }],
      })).then((r) => r.results[0]);
    const hour = await session.readHistoryValue({ nodeId: s("Storage.T301.Level") }, new Date(now - 3601 * second),
                                                new Date(now + 2 * second), { numValuesPerNode: 0 });
    const all = hour.historyData?.dataValues ?? [];
    check("the last hour of the level holds 3,600 values", all.length === 3600, `${hour.statusCode.name} ${all.length}`);
    check("one second apart", all.every((v, i) => i === 0 ||
          v.sourceTimestamp.getTime() - all[i - 1].sourceTimestamp.getTime() === second));
    const speed = await raw(s("Intake.P101.Speed"), now - 73 * second, now + 2 * second, 0, null);
    check("P101 Speed has nothing newer than 74 s ago", (speed.historyData?.dataValues ?? []).length === 0,
          `${speed.statusCode.name} ${(speed.historyData?.dataValues ?? []).length}`);
    const older = await raw(s("Intake.P101.Speed"), now - 200 * second, now + 2 * second, 0, null);
    check("P101 Speed has values up to 74 s ago", (older.historyData?.dataValues ?? []).length >= 120);

    const t0 = Math.floor(now / second) * second - 1200 * second;
    const pages = [];
    let point = null;
    for (let i = 0; i < 4; ++i) {
      const r = await raw(s("Storage.T301.Level"), t0, t0 + 250 * second, 100, point);
      pages.push(r);
      point = r.continuationPoint;
      if (!point || point.length === 0) break;
    }
    const sizes = pages.map((p) => p.historyData?.dataValues?.length ?? -1);
    check("250 values come as 100, 100 and 50", JSON.stringify(sizes) === "[100,100,50]", JSON.stringify(sizes));
    const times = pages.flatMap((p) => (p.historyData?.dataValues ?? []).map((v) => v.sourceTimestamp.getTime()));
    check("no value repeats or is skipped", times.length === 250 && times.every((t, i) => t === t0 + i * second));
    const reverse = await raw(s("Storage.T301.Level"), t0 + 250 * second, t0, 10, null);
    const rtimes = (reverse.historyData?.dataValues ?? []).map((v) => v.sourceTimestamp.getTime());
    check("a reverse read runs newest first from its start", rtimes[0] === t0 + 250 * second && rtimes[9] === t0 + 241 * second,
          JSON.stringify(rtimes));
    const bad = await raw(s("Intake.P102.Speed"), t0, t0 + 10 * second, 0, null);
    check("P102 Speed is Bad_HistoryOperationUnsupported", bad.statusCode === StatusCodes.BadHistoryOperationUnsupported,
          bad.statusCode.name);

    const window = await raw(s("Storage.T301.Level"), t0, t0 + 600 * second, 0, null);
    const values = window.historyData?.dataValues ?? [];
    const averages = await session.readAggregateValue({ nodeId: s("Storage.T301.Level") }, new Date(t0),
                                                      new Date(t0 + 600 * second), AggregateFunction.Average, 60 * second);
    const intervals = averages.historyData?.dataValues ?? [];
    check("ten Average intervals", intervals.length === 10, `${averages.statusCode.name} ${intervals.length}`);
    intervals.forEach((iv, k) => {
      const from = t0 + k * 60 * second;
      const inside = values.filter((v) => v.sourceTimestamp.getTime() >= from && v.sourceTimestamp.getTime() < from + 60 * second);
      const mean = inside.reduce((sum, v) => sum + v.value.value, 0) / inside.length;
      check(`interval ${k} is the mean of its raw values`, inside.length === 60 &&
            Math.abs(iv.value.value - mean) <= 1e-9 * Math.abs(mean), `${iv.value.value} ${mean}`);
    });
    // An interval far longer than the range is one interval over the whole range.
    const whole = await session.readAggregateValue({ nodeId: s("Storage.T301.Level") }, new Date(t0),
                                                   new Date(t0 + 600 * second), AggregateFunction.Count, 1e15);
    const counted = whole.historyData?.dataValues ?? [];
    check("a huge interval counts the whole range once", counted.length === 1 && counted[0].value.value === 600 &&
          counted[0].statusCode.value === 1, `${whole.statusCode.name} ${JSON.stringify(counted.map((v) =>
          [v.statusCode.value, v.value?.value]))}`);
    // A start some 27,000 years before 1601 is sent as a negative DateTime: the range is wider
    // than the largest interval, so it splits in two; sixty-second intervals are too many.
    const ancient = new Date(-9.3e14);
    const split = await session.readAggregateValue({ nodeId: s("Storage.T301.Level") }, ancient,
                                                   new Date(t0 + 600 * second), AggregateFunction.Count, 1e15);
    const halves = split.historyData?.dataValues ?? [];
    check("an ancient start splits the range in two", halves.length === 2 &&
          halves[0].statusCode.value === 0x809B0001 && halves[1].value.value >= 2000,
          `${split.statusCode.name} ${JSON.stringify(halves.map((v) => [v.statusCode.value, v.value?.value]))}`);
    const many = await session.readAggregateValue({ nodeId: s("Storage.T301.Level") }, ancient,
                                                  new Date(t0 + 600 * second), AggregateFunction.Count, 60 * second);
    check("an ancient start with minute intervals is Bad_TooManyOperations",
          many.statusCode === StatusCodes.BadTooManyOperations, many.statusCode.name);
    const total = await session.readAggregateValue({ nodeId: s("Storage.T301.Level") }, new Date(t0),
                                                   new Date(t0 + 600 * second), AggregateFunction.Total, 60 * second);
    check("Total is Bad_AggregateNotSupported", total.statusCode === StatusCodes.BadAggregateNotSupported,
          total.statusCode.name);
  });
}

// An event item on the Server object; every event arrives as an object of its fields.
const EVENT_FIELDS = ["EventId", "EventType", "SourceNode", "Message", "AckedState", "ConfirmedState", "Retain",
                      "ConditionId"];
// --where inlist: the where clause asyncua's subscribe_events() sends, InList(EventType, the
// type and every subtype the server's type tree holds under it); --where equals: Equals on
// EventType for each type the suite expects, joined by Or, as other clients send.
const whereStyle = option("--where", "");
const eventTypeOperand = (typeDefinitionId) => new SimpleAttributeOperand({
  ...(typeDefinitionId ? { typeDefinitionId } : {}), browsePath: [{ namespaceIndex: 0, name: "EventType" }],
  attributeId: AttributeIds.Value,
});
const nodeLiteral = (id) => new LiteralOperand({ value: new Variant({ dataType: DataType.NodeId, value: resolveNodeId(id) }) });
async function subtypesOf(session, type) {
  const out = [type];
  for (let i = 0; i < out.length; ++i) {
    const r = await session.browse({ nodeId: out[i], browseDirection: BrowseDirection.Forward, includeSubtypes: false,
                                     referenceTypeId: "i=45", resultMask: 63 });
    for (const ref of r.references ?? []) if (!out.includes(ref.nodeId.toString())) out.push(ref.nodeId.toString());
  }
  return out;
}
async function whereClause(session, style) {
  if (style === "inlist") {
    const types = await subtypesOf(session, "ns=0;i=2041");
    return new ContentFilter({ elements: [new ContentFilterElement({
      filterOperator: FilterOperator.InList, filterOperands: [eventTypeOperand(), ...types.map(nodeLiteral)] })] });
  }
  const wanted = ["i=2787", "i=2788", "i=9482", "i=10637"];
  const elements = [];
  wanted.forEach((type, i) => {
    const equals = new ContentFilterElement({ filterOperator: FilterOperator.Equals,
                                              filterOperands: [eventTypeOperand("i=2041"), nodeLiteral(type)] });
    if (i + 1 < wanted.length)
      elements.push(new ContentFilterElement({ filterOperator: FilterOperator.Or, filterOperands: [
        new ElementOperand({ index: elements.length + 1 }), new ElementOperand({ index: elements.length + 2 })] }), equals);
    else elements.push(equals);
  });
  return new ContentFilter({ elements });
}
async function watchEvents(subscription, session) {
  const filter = constructEventFilter(EVENT_FIELDS);
  if (whereStyle) {
    filter.whereClause = await whereClause(session, whereStyle);
    const types = (await subtypesOf(session, "ns=0;i=2041")).length;
    check("the server's type tree has the event types", types > 10, String(types));
  }
  // The condition's Comment, as a ConditionType clause.
  filter.selectClauses.push(new SimpleAttributeOperand({
    typeDefinitionId: "i=2782", browsePath: [{ namespaceIndex: 0, name: "Comment" }], attributeId: AttributeIds.Value,
  }));
  const item = ClientMonitoredItem.create(subscription, { nodeId: "i=2253", attributeId: AttributeIds.EventNotifier },
                                          { samplingInterval: 0, queueSize: 1000, discardOldest: true, filter },
                                          TimestampsToReturn.Both);
  const events = [];
  item.on("changed", (fields) => {
    const e = {};
    [...EVENT_FIELDS, "Comment"].forEach((name, i) => { e[name] = fields[i]?.value; });
    events.push(e);
  });
  await new Promise((resolve, reject) => {
    item.once("initialized", resolve);
    item.once("err", (m) => reject(new Error(String(m))));
  });
  return events;
}
const typeOf = (e) => e.EventType?.toString();

// A where clause with an operator the server does not evaluate fails the item, with the element
// results, instead of an item that never reports.
async function unsupportedWhere(session, subscription) {
  const filter = constructEventFilter(EVENT_FIELDS);
  filter.whereClause = new ContentFilter({ elements: [new ContentFilterElement({
    filterOperator: FilterOperator.InView, filterOperands: [nodeLiteral("i=85")] })] });
  const response = await session.createMonitoredItems({
    subscriptionId: subscription.subscriptionId, timestampsToReturn: TimestampsToReturn.Both,
    itemsToCreate: [{ itemToMonitor: { nodeId: "i=2253", attributeId: AttributeIds.EventNotifier },
                      monitoringMode: MonitoringMode.Reporting,
                      requestedParameters: { clientHandle: 77, samplingInterval: 0, queueSize: 10, discardOldest: true,
                                             filter } }],
  });
  const result = response.results?.[0];
  const elements = (result?.filterResult?.whereClauseResult?.elementResults ?? []).map((e) => e.statusCode.name);
  check("a where clause with InView fails the item with Bad_MonitoredItemFilterUnsupported",
        result?.statusCode === StatusCodes.BadMonitoredItemFilterUnsupported &&
        JSON.stringify(elements) === '["BadFilterOperatorUnsupported"]', `${result?.statusCode?.name} ${elements}`);
}

async function alarmsSuite() {
  await withSession(async (session) => {
    const subscription = await subscribe(session);
    if (whereStyle) await unsupportedWhere(session, subscription);
    const events = await watchEvents(subscription, session);
    await sleep(300);
    events.length = 0;
    const refresh = await callConditionRefresh(session, subscription.subscriptionId);
    check("ConditionRefresh is Good", refresh === StatusCodes.Good, refresh?.name);
    await until(() => events.some((e) => typeOf(e) === "ns=0;i=2788"), 3000);
    const retained = mode === "1" ? 2 : 1;
    const types = events.map(typeOf);
    const expected = ["ns=0;i=2787", ...(mode === "1" ? ["ns=0;i=9482"] : []), "ns=0;i=10637", "ns=0;i=2788"];
    check("the refresh sequence", JSON.stringify(types) === JSON.stringify(expected), JSON.stringify(types));
    const comm = events.find((e) => typeOf(e) === "ns=0;i=10637");
    check("the comm-loss condition's ConditionId", comm?.ConditionId?.toString() === s("Devices.RTU7.CommLoss"),
          String(comm?.ConditionId));
    const end = events.find((e) => typeOf(e) === "ns=0;i=2788");
    check("RefreshEnd names the retained conditions",
          end?.Message?.text === `ConditionRefresh finished: ${retained} retained conditions`, end?.Message?.text);
    if (mode === "1") return;

    const confirmFirst = await session.confirmCondition(s("Devices.RTU7.CommLoss"), comm.EventId, "too early");
    check("Confirm before Acknowledge is Bad_InvalidState", confirmFirst === StatusCodes.BadInvalidState,
          confirmFirst?.name);
    events.length = 0;
    const ack = await session.acknowledgeCondition(s("Devices.RTU7.CommLoss"), comm.EventId, "radio checked");
    check("Acknowledge with the current EventId is Good", ack === StatusCodes.Good, ack?.name);
    const acked = await until(() => events.some((e) => e.AckedState?.text === "Acknowledged"), 3000);
    const event = events.find((e) => e.AckedState?.text === "Acknowledged");
    check("an Acknowledged event arrives with the comment", acked && event?.Comment?.text === "radio checked",
          JSON.stringify(event?.Comment));
    const twice = await session.acknowledgeCondition(s("Devices.RTU7.CommLoss"), event?.EventId ?? comm.EventId, "again");
    check("a second Acknowledge is Bad_ConditionBranchAlreadyAcked", twice === StatusCodes.BadConditionBranchAlreadyAcked,
          twice?.name);
    const stale = await session.acknowledgeCondition(s("Devices.RTU7.CommLoss"), comm.EventId, "stale");
    check("a stale EventId is Bad_EventIdUnknown", stale === StatusCodes.BadEventIdUnknown, stale?.name);
    const note = await session.call({ objectId: s("Devices.RTU7.CommLoss"), methodId: "i=9029", inputArguments: [
      new Variant({ dataType: DataType.ByteString, value: event?.EventId }),
      new Variant({ dataType: DataType.LocalizedText, value: new LocalizedText({ text: "note" }) })] });
    check("AddComment is Good", note.statusCode === StatusCodes.Good, note.statusCode.name);
    const wrongType = await session.call({ objectId: s("Devices.RTU7.CommLoss"), methodId: "i=9029", inputArguments: [
      new Variant({ dataType: DataType.String, value: "x" }),
      new Variant({ dataType: DataType.LocalizedText, value: new LocalizedText({ text: "note" }) })] });
    check("AddComment with a String EventId is Bad_InvalidArgument",
          wrongType.statusCode === StatusCodes.BadInvalidArgument &&
          JSON.stringify(wrongType.inputArgumentResults.map((c) => c.name)) === '["BadTypeMismatch","Good"]',
          wrongType.statusCode.name);
    const refreshOther = await session.call({ objectId: s("Storage.T301"), methodId: "i=3875",
                                              inputArguments: [{ dataType: DataType.UInt32, value: subscription.subscriptionId }] });
    const unknown = await session.call({ objectId: "i=2253", methodId: "i=3875",
                                         inputArguments: [{ dataType: DataType.UInt32, value: 999999 }] });
    check("ConditionRefresh of an unknown subscription is Bad_SubscriptionIdInvalid",
          unknown.statusCode === StatusCodes.BadSubscriptionIdInvalid, unknown.statusCode.name);
    const refreshCall = { objectId: "i=2253", methodId: "i=3875",
                          inputArguments: [{ dataType: DataType.UInt32, value: subscription.subscriptionId }] };
    const both = await session.call([refreshCall, refreshCall]);
    check("two ConditionRefresh calls in one request are both Good",
          both.every((r) => r.statusCode === StatusCodes.Good), both.map((r) => r.statusCode.name).join(" "));
    const plain = await subscribe(session);
    await watchValue(plain, s("Storage.T301.Level"));
    const nothing = await callConditionRefresh(session, plain.subscriptionId);
    check("ConditionRefresh of a subscription without event items is Bad_NothingToDo",
          nothing === StatusCodes.BadNothingToDo, nothing?.name);
    await plain.terminate();
    check("ConditionRefresh on another object is Bad_NodeIdInvalid", refreshOther.statusCode === StatusCodes.BadNodeIdInvalid,
          refreshOther.statusCode.name);
    await subscription.terminate();
  });
}

async function faultsSuite() {
  await withSession(async (session) => {
    const subscription = await subscribe(session);
    const turbidity = await watchValue(subscription, s("Filtration.F201.Turbidity"));
    const speed = await watchValue(subscription, s("Intake.P101.Speed"));
    await sleep(500);
    check("F201 Turbidity starts Good", turbidity.length > 0 && turbidity.at(-1).statusCode === StatusCodes.Good);
    turbidity.length = 0;
    send("fault sensor-failure on");
    const marked = await until(() => turbidity.some((v) => v.statusCode === StatusCodes.BadSensorFailure), 500);
    check("sensor-failure on marks F201 Turbidity within 500 ms", marked);
    await sleep(1000);
    const bad = turbidity.filter((v) => v.statusCode === StatusCodes.BadSensorFailure).map((v) => v.value.value);
    check("its value keeps changing", new Set(bad).size > 1, JSON.stringify(bad));

    send("fault frozen-timestamps on");
    await sleep(600);
    speed.length = 0;
    await sleep(1000);
    const sources = new Set(speed.map((v) => v.sourceTimestamp.getTime()));
    const servers = new Set(speed.map((v) => v.serverTimestamp.getTime()));
    check("frozen-timestamps stops the intake source timestamps", speed.length > 2 && sources.size === 1,
          `${speed.length} ${sources.size}`);
    check("while the server timestamps move", servers.size > 2, String(servers.size));

    send("fault frozen-timestamps off");
    send("fault sensor-failure off");
    await sleep(600);
    speed.length = 0;
    turbidity.length = 0;
    await sleep(1000);
    check("off restores the source timestamps", new Set(speed.map((v) => v.sourceTimestamp.getTime())).size > 2);
    check("off restores the turbidity status", turbidity.length > 0 &&
          turbidity.every((v) => v.statusCode === StatusCodes.Good));
    await subscription.terminate();
  });
}


// ---- The running simulator ----

const POLICY_NONE = "http://opcfoundation.org/UA/SecurityPolicy#None";
const password = option("--password", "lanterns");
const userCert = option("--user-cert", "");
const userKey = option("--user-key", "");
const flag = (name) => process.argv.includes(name);
const transact = (session, request) => new Promise((resolve, reject) =>
  session.performMessageTransaction(request, (err, response) => (err ? reject(err) : resolve(response))));
const dataChanges = (message) =>
  (message?.notificationData ?? []).filter((n) => n && n.monitoredItems).flatMap((n) => n.monitoredItems);
const CHANNELS = [
  ["None", MessageSecurityMode.None, SecurityPolicy.None],
  ["Sign", MessageSecurityMode.Sign, SecurityPolicy.Basic256Sha256],
  ["SignAndEncrypt", MessageSecurityMode.SignAndEncrypt, SecurityPolicy.Basic256Sha256],
];

function makeClient(extra = {}) {
  const clientCertificateManager = new OPCUACertificateManager({
    rootFolder: pkiRoot, automaticallyAcceptUnknownCertificate: true,
  });
  return OPCUAClient.create({
    applicationName: "korvel sim check", applicationUri: "urn:korvel:test:sim-check", endpointMustExist: false,
    connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 500 }, clientCertificateManager,
    requestedSessionTimeout: 30000, ...extra,
  });
}

// A session on the given channel and identity; the body's result, or throws.
async function sessionOn({ mode = MessageSecurityMode.None, policy = SecurityPolicy.None, identity, target = url,
                           extra = {} }, body) {
  const client = makeClient({ securityMode: mode, securityPolicy: policy, ...extra });
  try {
    await client.connect(target);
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

// Over a secured channel (a server without the None endpoint opens no None channel), with the
// server's certificate from its PKI folder: the first attempt only makes the simulator start.
async function securedEndpointList() {
  const own = path.join(option("--pki", ""), "own", "cert.der");
  for (let i = 0; i < 20 && !fs.existsSync(own); ++i) {
    await endpointList().catch(() => {});
    await sleep(200);
  }
  const client = makeClient({ securityMode: MessageSecurityMode.SignAndEncrypt, securityPolicy: SecurityPolicy.Basic256Sha256,
                              serverCertificate: fs.readFileSync(own) });
  await client.connect(url);
  try {
    return await client.getEndpoints();
  } finally {
    await client.disconnect().catch(() => {});
  }
}

async function endpointList() {
  const client = makeClient();
  await client.connect(url);
  try {
    return await client.getEndpoints();
  } finally {
    await client.disconnect().catch(() => {});
  }
}

const readLevel = async (session) => (await session.read({ nodeId: s("Storage.T301.Level"), attributeId: AttributeIds.Value }));
const operator = () => ({ type: UserTokenType.UserName, userName: "operator", password });
const x509User = () => ({ type: UserTokenType.Certificate, certificateData: fs.readFileSync(userCert),
                          privateKey: fs.readFileSync(userKey, "utf8") });

async function endpointsSuite() {
  const which = option("--endpoints", "all");
  const endpoints = which === "encrypted" ? await securedEndpointList() : await endpointList();
  const port = new URL(url.replace("opc.tcp", "http")).port;
  const names = endpoints.map((e) => `${e.securityPolicyUri.split("#")[1]}/${MessageSecurityMode[e.securityMode]}`);
  const expected = which === "none" ? ["None/None"] : which === "encrypted" ? ["Basic256Sha256/SignAndEncrypt"]
                   : ["None/None", "Basic256Sha256/Sign", "Basic256Sha256/SignAndEncrypt"];
  check("the endpoints of the choice", JSON.stringify(names) === JSON.stringify(expected), JSON.stringify(names));
  check("every endpoint URL carries the front's port",
        endpoints.every((e) => e.endpointUrl.endsWith(`:${port}/korvel`)), endpoints.map((e) => e.endpointUrl).join(" "));
  check("the application is urn:korvel:simulator",
        endpoints.every((e) => e.server.applicationUri === "urn:korvel:simulator"));
  // The application instance certificate names the host it serves: an iPAddress for an
  // address (node-opcua-crypto gives it in hexadecimal), a dNSName for a name.
  const host = new URL(url.replace("opc.tcp", "http")).hostname.replace(/^\[(.*)\]$/, "$1");
  const altNames = exploreCertificate(endpoints[0].serverCertificate).tbsCertificate.extensions?.subjectAltName ?? {};
  const v4 = /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host.split(".").map((b) => Number(b).toString(16).padStart(2, "0")).join("") : "";
  check("the certificate names the URI and the host",
        (altNames.uniformResourceIdentifier ?? []).includes("urn:korvel:simulator") &&
        (v4 ? (altNames.iPAddress ?? []).includes(v4) : host === "::1" ? (altNames.iPAddress ?? []).length > 0
                                                                        : (altNames.dNSName ?? []).includes(host)),
        `${host} ${JSON.stringify(altNames)}`);
  const userNamePolicy = (e) => e?.userIdentityTokens.find((t) => t.tokenType === UserTokenType.UserName);
  const none = endpoints.find((e) => e.securityMode === MessageSecurityMode.None);
  const sign = endpoints.find((e) => e.securityMode === MessageSecurityMode.Sign);
  const both = endpoints.find((e) => e.securityMode === MessageSecurityMode.SignAndEncrypt);
  if (flag("--clear")) {
    check("with the clear policy, none's UserName policy names None", userNamePolicy(none)?.securityPolicyUri === POLICY_NONE,
          userNamePolicy(none)?.securityPolicyUri);
    check("and so does SignAndEncrypt's", userNamePolicy(both)?.securityPolicyUri === POLICY_NONE,
          userNamePolicy(both)?.securityPolicyUri);
    check("Sign's stays empty", !userNamePolicy(sign)?.securityPolicyUri, userNamePolicy(sign)?.securityPolicyUri);
    const level = await sessionOn({ identity: operator() }, readLevel);
    check("operator logs in with a clear password", level.statusCode === StatusCodes.Good, level.statusCode.name);
  } else if (none) {
    check("none's UserName policy names Basic256Sha256", userNamePolicy(none)?.securityPolicyUri === SecurityPolicy.Basic256Sha256,
          userNamePolicy(none)?.securityPolicyUri);
  }
  if (none) {
    await sessionOn({}, async (session) => {
      const info = await session.read([2261, 2263, 2264, 2262].map((i) => ({ nodeId: `i=${i}`, attributeId: AttributeIds.Value })));
      check("BuildInfo names Korvel simulator", info[0].value.value === "Korvel simulator", String(info[0].value.value));
      check("made by Korvel", info[1].value.value === "Korvel", String(info[1].value.value));
      check("version 0.2.0", info[2].value.value === "0.2.0", String(info[2].value.value));
      check("product URI", info[3].value.value === "urn:korvel:simulator", String(info[3].value.value));
    });
  }
}

async function identitiesSuite() {
  const identities = [["Anonymous", () => undefined], ["operator", operator]];
  if (userCert) identities.push(["X.509 user", x509User]);
  for (const [channel, mode, policy] of CHANNELS) {
    for (const [who, identity] of identities) {
      try {
        const level = await sessionOn({ mode, policy, identity: identity() }, readLevel);
        check(`${who} on ${channel} reads the level`, level.statusCode === StatusCodes.Good && typeof level.value.value === "number",
              level.statusCode.name);
      } catch (err) {
        check(`${who} on ${channel} reads the level`, false, err.message);
      }
    }
  }
  let refused = "";
  try {
    await sessionOn({ identity: { type: UserTokenType.UserName, userName: "operator", password: password + "x" } }, readLevel);
  } catch (err) {
    refused = err.message;
  }
  check("a wrong password is refused", /BadUserAccessDenied|BadIdentityTokenRejected|BadIdentityTokenInvalid/.test(refused), refused);
}

async function subscriptionSuite() {
  const revise = flag("--revise");
  await sessionOn({}, async (session) => {
    const created = await session.createSubscription({
      requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
      maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
    });
    check("100 ms publishing is revised to 250 ms", created.revisedPublishingInterval === 250,
          String(created.revisedPublishingInterval));
    const item = (nodeId, samplingInterval, clientHandle) => ({
      itemToMonitor: { nodeId, attributeId: AttributeIds.Value }, monitoringMode: MonitoringMode.Reporting,
      requestedParameters: { clientHandle, samplingInterval, queueSize: 1, discardOldest: true },
    });
    const few = await session.createMonitoredItems({
      subscriptionId: created.subscriptionId, timestampsToReturn: TimestampsToReturn.Both,
      itemsToCreate: [item(s("Storage.T301.Level"), 5, 1), item(s("Intake.P101.Speed"), 100, 2),
                      item(s("Dosing.ChlorineResidual"), 2000, 3)],
    });
    const revised = few.results.map((r) => r.revisedSamplingInterval);
    if (revise) {
      check("under revise-sampling 100 ms becomes 1000 ms", revised[1] === 1000, JSON.stringify(revised));
      check("while 2000 ms stays", revised[2] === 2000, JSON.stringify(revised));
    } else {
      check("5 ms sampling is revised to 10 ms", revised[0] === 10, JSON.stringify(revised));
      check("100 ms stays", revised[1] === 100, JSON.stringify(revised));
      let good = 0;
      for (let batch = 0; batch < 2; ++batch) {
        const many = await session.createMonitoredItems({
          subscriptionId: created.subscriptionId, timestampsToReturn: TimestampsToReturn.Both,
          itemsToCreate: Array.from({ length: 1000 }, (_, i) => item(s(VARIABLES[i % VARIABLES.length][0]), 1000,
                                                                       100 + batch * 1000 + i)),
        });
        good += many.results.filter((r) => r.statusCode === StatusCodes.Good).length;
      }
      check("2,000 items fit one subscription", good === 2000, String(good));
      const limit = await session.read({ nodeId: "i=11714", attributeId: AttributeIds.Value });
      check("MaxMonitoredItemsPerCall reads 1000", limit.value.value === 1000, String(limit.value.value));
    }
  });
}

async function losePublishSuite() {
  const secure = flag("--secure");
  const channel = secure ? { mode: MessageSecurityMode.SignAndEncrypt, policy: SecurityPolicy.Basic256Sha256 } : {};
  await sessionOn(channel, async (session) => {
    const created = await session.createSubscription({
      requestedPublishingInterval: 250, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 20,
      maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
    });
    const id = created.subscriptionId;
    await session.createMonitoredItems({
      subscriptionId: id, timestampsToReturn: TimestampsToReturn.Both,
      itemsToCreate: VARIABLES.map(([path], i) => ({
        itemToMonitor: { nodeId: s(path), attributeId: AttributeIds.Value }, monitoringMode: MonitoringMode.Reporting,
        requestedParameters: { clientHandle: i + 1, samplingInterval: 50, queueSize: 10, discardOldest: true },
      })),
    });
    // Messages with a sequence number of their own, in order; keep-alives are left out.
    const messages = [];
    let acks = [];
    for (let i = 0; i < 60 && messages.length < 12; ++i) {
      const r = await transact(session, new PublishRequest({ subscriptionAcknowledgements: acks }));
      acks = [];
      const m = r.notificationMessage;
      const own = (r.availableSequenceNumbers ?? []).includes(m.sequenceNumber);
      if (r.subscriptionId !== id || !own) continue;
      const emptied = dataChanges(m).length === 0;
      messages.push({ seq: m.sequenceNumber, emptied });
      if (!emptied) acks = [{ subscriptionId: id, sequenceNumber: m.sequenceNumber }];
    }
    check("twelve messages came", messages.length === 12, String(messages.length));
    const emptiedAt = messages.map((m, i) => (m.emptied ? i + 1 : 0)).filter(Boolean);
    if (secure) {
      check("on SignAndEncrypt nothing is emptied", emptiedAt.length === 0, JSON.stringify(emptiedAt));
      return;
    }
    check("the 5th and 10th arrive without their notifications", JSON.stringify(emptiedAt) === "[5,10]",
          JSON.stringify(emptiedAt));
    check("with their sequence numbers in order", messages.every((m, i) => i === 0 || m.seq === messages[i - 1].seq + 1),
          JSON.stringify(messages.map((m) => m.seq)));
    for (const at of emptiedAt) {
      const wanted = messages[at - 1].seq;
      const again = await transact(session, new RepublishRequest({ subscriptionId: id, retransmitSequenceNumber: wanted }));
      check(`Republish returns message ${wanted} whole`, again.notificationMessage.sequenceNumber === wanted &&
            dataChanges(again.notificationMessage).length > 0, String(dataChanges(again.notificationMessage).length));
    }
  });
}

async function shortTokenSuite() {
  const client = makeClient({ defaultSecureTokenLifetime: 3600000 });
  let renewals = 0;
  client.on("security_token_renewed", () => ++renewals);
  await client.connect(url);
  try {
    const lifetime = client._secureChannel?.securityToken?.revisedLifetime ?? client._secureChannel?.activeSecurityToken?.revisedLifetime;
    check("a one-hour token request gets at most 10,000 ms", lifetime > 0 && lifetime <= 10000, String(lifetime));
    const session = await client.createSession();
    await sleep(25000);
    const level = await readLevel(session);
    check("a Read still works after 25 s", level.statusCode === StatusCodes.Good, level.statusCode.name);
    check("the token was renewed", renewals >= 2, String(renewals));
    await session.close().catch(() => {});
  } finally {
    await client.disconnect().catch(() => {});
  }
}

async function rejectClientsSuite() {
  const pki = option("--pki", "");
  const rejected = path.join(pki, "rejected", "certs");
  const list = () => (fs.existsSync(rejected) ? fs.readdirSync(rejected).filter((f) => f.endsWith(".der")) : []);
  const secured = { mode: MessageSecurityMode.SignAndEncrypt, policy: SecurityPolicy.Basic256Sha256 };
  let refused = "";
  try {
    await sessionOn(secured, readLevel);
  } catch (err) {
    refused = err.message;
  }
  check("a secured connect is refused", /BadCertificateUntrusted|BadSecurityChecksFailed|rejected by server/.test(refused),
        refused);
  check("its DER is filed under rejected/certs", list().length >= 1, JSON.stringify(list()));
  send("off reject-clients");
  const emptied = await until(() => list().length === 0, 10000);
  check("switching the fault off empties rejected/certs", emptied, JSON.stringify(list()));
  await sleep(500);
  let level = null;
  for (let i = 0; i < 10 && !level; ++i) {
    try {
      level = await sessionOn(secured, readLevel);
    } catch {
      await sleep(300);
    }
  }
  check("the same client connects", level?.statusCode === StatusCodes.Good, String(level?.statusCode?.name));
}

async function expiredSuite() {
  const endpoints = await endpointList();
  const der = endpoints.find((e) => e.serverCertificate?.length)?.serverCertificate;
  check("the endpoints carry a certificate", !!der);
  if (!der) return;
  const cert = new crypto.X509Certificate(der);
  check("valid from 2020-01-01", new Date(cert.validFrom).toISOString() === "2020-01-01T00:00:00.000Z", cert.validFrom);
  check("valid to 2020-01-02", new Date(cert.validTo).toISOString() === "2020-01-02T00:00:00.000Z", cert.validTo);
  check("it verifies with its own key", cert.verify(cert.publicKey));
  const names = cert.subjectAltName ?? "";
  for (const n of ["URI:urn:korvel:simulator", "DNS:localhost", "IP Address:127.0.0.1", "IP Address:0:0:0:0:0:0:0:1"])
    check(`alternative name ${n}`, names.includes(n), names);
  check("the subject names the expired simulator", cert.subject.includes("CN=Korvel simulator (expired)"), cert.subject);
}

async function restartSuite() {
  const setpoints = [s("Intake.P101.SpeedSetpoint"), s("Intake.P102.SpeedSetpoint"), s("Dosing.DosingSetpoint")];
  const readSetpoints = async (session) =>
    (await session.read(setpoints.map((nodeId) => ({ nodeId, attributeId: AttributeIds.Value })))).map((v) => v.value.value);
  let dropped = false;
  const client = makeClient();
  await client.connect(url);
  client.on("connection_lost", () => { dropped = true; });
  client.on("close", () => { dropped = true; });
  const session = await client.createSession();
  session.on("session_closed", () => { dropped = true; });
  const write = await session.write({ nodeId: setpoints[0], attributeId: AttributeIds.Value,
                                      value: { value: new Variant({ dataType: DataType.Double, value: 1400 }) } });
  check("a setpoint write is Good", write === StatusCodes.Good, write?.name);
  send("on revise-sampling");
  const lost = await until(async () => {
    if (dropped) return true;
    try {
      const r = await readLevel(session);
      return r.statusCode !== StatusCodes.Good;
    } catch {
      return true;
    }
  }, 15000);
  check("switching revise-sampling drops the session", lost);
  await client.disconnect().catch(() => {});
  await sleep(300);
  await sessionOn({}, async (fresh) => {
    check("the setpoints read 1460.0, 0.0 and 1.2 again", JSON.stringify(await readSetpoints(fresh)) === "[1460,0,1.2]",
          JSON.stringify(await readSetpoints(fresh)));
    const created = await fresh.createSubscription({
      requestedPublishingInterval: 250, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
      maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 0,
    });
    const r = await fresh.createMonitoredItems({
      subscriptionId: created.subscriptionId, timestampsToReturn: TimestampsToReturn.Both,
      itemsToCreate: [{ itemToMonitor: { nodeId: s("Intake.P101.Speed"), attributeId: AttributeIds.Value },
                        monitoringMode: MonitoringMode.Reporting,
                        requestedParameters: { clientHandle: 1, samplingInterval: 100, queueSize: 1, discardOldest: true } }],
    });
    check("the reconnected client gets 1000 ms", r.results[0].revisedSamplingInterval === 1000,
          String(r.results[0].revisedSamplingInterval));
  });
}

async function readSuite() {
  const level = await sessionOn({}, readLevel);
  check("the level reads", level.statusCode === StatusCodes.Good, level.statusCode.name);
}

async function ipv6Suite() {
  const level = await sessionOn({}, readLevel);
  check("the level reads through the forwarder", level.statusCode === StatusCodes.Good, level.statusCode.name);
}

const suites = { plant: plantSuite, calls: callsSuite, writes: writesSuite, history: historySuite, alarms: alarmsSuite,
                 faults: faultsSuite, endpoints: endpointsSuite, identities: identitiesSuite,
                 subscription: subscriptionSuite, "lose-publish": losePublishSuite, "short-token": shortTokenSuite,
                 "reject-clients": rejectClientsSuite, expired: expiredSuite, restart: restartSuite, ipv6: ipv6Suite, read: readSuite };
await run(suites, suite);
