// node ua-encode.mjs --out DIR
// node ua-encode.mjs --stack --out DIR
//
// Writes one fixture per structure type of schema/ua-types.txt that the dissector decodes and
// that has a binary encoding id: an instance with every field set, encoded by node-opcua and
// framed as a final MSG chunk (24 header bytes, TypeId, body), with each leaf's path and value
// as node-opcua decodes the bytes again. The output is deterministic.
// With --stack it writes, in the same format, "stack-<Name>.txt" for the client stack's own
// entries with an encoding id: instances built as the stack's tests build them (an EventFilter
// with an Or chain of three OfType elements, a CreateMonitoredItemsRequest with a data and an
// event item, an EventFilterResult, a TransferSubscriptionsRequest and Response).
//
// Fixture file:
//   type <Name>
//   chunk <hex>
//   leaf <path> <canonical value text>     (one per leaf, in field order)
import { createRequire } from "module";
import fs from "fs";
import path from "path";
import { fileURLToPath } from "url";

const require = createRequire(import.meta.url);
const t = require("node-opcua-types");
const { BinaryStream } = require("node-opcua-binary-stream");
const { encodeNodeId } = require("node-opcua-basic-types");
const { NodeId, NodeIdType } = require("node-opcua-nodeid");
const { Variant, DataType, VariantArrayType } = require("node-opcua-variant");
const { DataValue } = require("node-opcua-data-value");
const { DiagnosticInfo, LocalizedText, QualifiedName } = require("node-opcua-data-model");
const { StatusCodes } = require("node-opcua-status-code");

const here = path.dirname(fileURLToPath(import.meta.url));
export const schemaPath = path.join(here, "..", "..", "schema", "ua-types.txt");

// ---- the schema -------------------------------------------------------------------------
export function readSchema(file = schemaPath) {
  const types = new Map();
  let current = null;
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    if (!line.trim() || line.trimStart().startsWith("#")) continue;
    let m = /^struct (\w+) (-|\d+)( dissect)?$/.exec(line);
    if (m) {
      current = { name: m[1], id: m[2] === "-" ? null : Number(m[2]), dissect: !!m[3], fields: [] };
      types.set(current.name, current);
      continue;
    }
    m = /^  (\w+): (\w+)(\[\])?(?: hint=(\w+))?$/.exec(line);
    if (!m || !current) throw new Error(`bad schema line: ${line}`);
    current.fields.push({ name: m[1], type: m[2], array: !!m[3], hint: m[4] || null });
  }
  return types;
}

const BUILTINS = ["Boolean", "SByte", "Byte", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64", "Float",
  "Double", "String", "DateTime", "Guid", "ByteString", "XmlElement", "NodeId", "ExpandedNodeId", "StatusCode",
  "QualifiedName", "LocalizedText", "ExtensionObject", "DataValue", "Variant", "DiagnosticInfo"];
export const lowerFirst = (s) => s[0].toLowerCase() + s.slice(1);

// ---- canonical leaf texts (the C++ fixture test renders our decoded values the same way) ----
const hex8 = (n) => "0x" + (n >>> 0).toString(16).toUpperCase().padStart(8, "0");
const str = (s) => (s === null || s === undefined ? "null" : JSON.stringify(s));
const dateText = (d) => (d ? d.toISOString() : "null");
// node-opcua holds picoseconds; the wire and our values carry 10-picosecond intervals below one tick.
const tenPicoseconds = (p) => Math.floor(((p || 0) % 100000) / 10);

export function nodeIdText(n) {
  let id;
  switch (n.identifierType) {
    case NodeIdType.NUMERIC: id = `i=${n.value}`; break;
    case NodeIdType.STRING: id = `s=${n.value}`; break;
    case NodeIdType.GUID: id = `g=${String(n.value).toUpperCase()}`; break;
    default: id = `b=${Buffer.from(n.value || []).toString("base64")}`; break;
  }
  return n.namespace ? `ns=${n.namespace};${id}` : id;
}

export function variantText(v) {
  if (!v || v.dataType === DataType.Null) return "null";
  const type = DataType[v.dataType];
  if (v.arrayType === VariantArrayType.Scalar) return `${type}:${leafText(type, v.value)}`;
  if (v.value === null || v.value === undefined) return `${type}[null]`;
  const items = Array.from(v.value, (x) => leafText(type, x));
  const dims = v.arrayType === VariantArrayType.Matrix && v.dimensions ? `@${v.dimensions.join("x")}` : "";
  return `${type}[${items.join(",")}]${dims}`;
}

export function leafText(type, v) {
  switch (type) {
    case "Boolean": return v ? "true" : "false";
    case "SByte": case "Byte": case "Int16": case "UInt16": case "Int32": case "UInt32":
      return String(typeof v === "object" && v !== null && "value" in v ? v.value : v);
    case "Int64": case "UInt64": {
      // node-opcua holds 64-bit integers as [high, low].
      if (!Array.isArray(v)) return String(v);
      let x = (BigInt(v[0] >>> 0) << 32n) | BigInt(v[1] >>> 0);
      if (type === "Int64" && x >= 1n << 63n) x -= 1n << 64n;
      return x.toString();
    }
    case "Float": case "Double": return String(v);
    case "String": case "XmlElement":
      // node-opcua reads an IndexRange field back as a NumericRange.
      if (v !== null && typeof v === "object") return str(v.toEncodeableString());
      return str(v);
    case "DateTime": return dateText(v);
    case "Guid": return String(v).toUpperCase();
    case "ByteString": return v ? Buffer.from(v).toString("hex") : "null";
    case "NodeId": return nodeIdText(v);
    case "ExpandedNodeId": return `${nodeIdText(v)}|${str(v.namespaceUri || null)}|${v.serverIndex || 0}`;
    case "ExtensionObject": return extensionText(v);
    case "StatusCode": return hex8(v.value);
    case "QualifiedName": return `${v.namespaceIndex}:${str(v.name)}`;
    case "LocalizedText": return `${str(v.locale)}|${str(v.text)}`;
    case "Variant": return variantText(v);
    case "DataValue":
      return [`v=${variantText(v.value)}`, `s=${hex8(v.statusCode.value)}`, `st=${dateText(v.sourceTimestamp)}`,
        `sp=${tenPicoseconds(v.sourcePicoseconds)}`, `vt=${dateText(v.serverTimestamp)}`,
        `vp=${tenPicoseconds(v.serverPicoseconds)}`].join(";");
    case "DiagnosticInfo": return diagnosticText(v);
    default: throw new Error(`no leaf text for ${type}`);
  }
}

// An ExtensionObject inside a Variant: its type's name and its leaves.
let schemaTypes = null;
let admitStack = false;  // --stack: the stack-only entries are walked too
const walked = (known) => known && (known.dissect || admitStack) && known.id !== null;
function extensionText(v) {
  if (v === null || v === undefined) return "null";
  const name = v.schema && v.schema.name;
  schemaTypes = schemaTypes || readSchema();
  const known = schemaTypes.get(name);
  if (!walked(known)) return "undecoded";
  const leaves = [];
  walk(schemaTypes, name, v, "", leaves);
  return `${name}(${leaves.map(([p, x]) => `${p}=${x}`).join(";")})`;
}

function diagnosticText(d) {
  if (!d) return "null";
  return `(sym=${d.symbolicId};ns=${d.namespaceURI};loc=${d.locale};lt=${d.localizedText};` +
    `add=${str(d.additionalInfo)};isc=${hex8(d.innerStatusCode.value)};inner=${diagnosticText(d.innerDiagnosticInfo)})`;
}

function walk(types, typeName, obj, prefix, out) {
  for (const f of types.get(typeName).fields) {
    const p = prefix ? `${prefix}.${f.name}` : f.name;
    const v = obj[lowerFirst(f.name)];
    if (f.array) {
      if (v === null || v === undefined) { out.push([p, "null"]); continue; }
      if (v.length === 0) { out.push([p, "[]"]); continue; }
      Array.from(v).forEach((x, i) => walkValue(types, f.type, x, `${p}[${i}]`, out));
    } else {
      walkValue(types, f.type, v, p, out);
    }
  }
}

function walkValue(types, type, v, p, out) {
  if (!BUILTINS.includes(type)) return walk(types, type, v, p, out);
  if (type === "ExtensionObject") {
    if (v === null || v === undefined) return out.push([p, "null"]);
    const name = v.schema && v.schema.name;
    const known = types.get(name);
    if (walked(known)) return walk(types, name, v, p, out);
    return out.push([p, "undecoded"]);
  }
  out.push([p, leafText(type, v)]);
}

// ---- instances with every field set --------------------------------------------------------
const base = Date.UTC(2024, 4, 1, 12, 0, 0);
const statusList = [StatusCodes.BadNodeIdUnknown, StatusCodes.UncertainInitialValue, StatusCodes.GoodClamped,
  StatusCodes.BadTimeout];
const enumValue = { TimestampsToReturn: 2, BrowseDirection: 1, NodeClass: 2, MonitoringMode: 2,
  MessageSecurityMode: 3, ApplicationType: 2, UserTokenType: 1, SecurityTokenRequestType: 1,
  DataChangeTrigger: 1, DeadbandType: 1, AttributeId: 13 };

class Maker {
  constructor(types, variant) {
    this.types = types;
    this.n = 0;
    this.flavor = variant || "";
  }
  next() { return ++this.n; }

  nodeId() {
    const n = this.next();
    switch (n % 5) {
      case 0: return new NodeId(NodeIdType.NUMERIC, 85 + n, 0);
      case 1: return new NodeId(NodeIdType.STRING, `Tank.Level${n}`, 2);
      case 2: return new NodeId(NodeIdType.NUMERIC, 70000 + n, 3);
      case 3: return new NodeId(NodeIdType.GUID, `72962B91-FA75-4AE6-8D28-B404DC7DAF${String(10 + (n % 90))}`, 1);
      default: return new NodeId(NodeIdType.BYTESTRING, Buffer.from([n, n + 1, n + 2]), 4);
    }
  }
  date() { return new Date(base + this.next() * 1000 + 250); }
  variant(kind) {
    const n = this.next();
    switch ((kind ?? n) % 4) {
      case 0: return new Variant({ dataType: DataType.Double, value: n + 0.5 });
      case 1: return new Variant({ dataType: DataType.String, value: `Füllstand ${n}` });
      case 2: return new Variant({ dataType: DataType.Int32, arrayType: VariantArrayType.Array, value: [n, -n, 7] });
      default: return new Variant({ dataType: DataType.UInt16, arrayType: VariantArrayType.Matrix,
        value: [1, 2, 3, 4, 5, n], dimensions: [2, 3] });
    }
  }
  diagnostic(depth = 0) {
    const n = this.next();
    return new DiagnosticInfo({ symbolicId: n, namespaceURI: n + 1, locale: n + 2, localizedText: n + 7,
      additionalInfo: `info ${n}`, innerStatusCode: statusList[n % statusList.length],
      innerDiagnosticInfo: depth === 0 ? this.diagnostic(1) : null });
  }
  dataValue() {
    return new DataValue({ value: this.variant(), statusCode: statusList[this.next() % statusList.length],
      sourceTimestamp: this.date(), sourcePicoseconds: 10 + this.next(), serverTimestamp: this.date(),
      serverPicoseconds: 20 + this.next() });
  }
  extension(owner, field) {
    const make = (name) => this.structure(name);
    switch (field) {
      case "UserIdentityToken": return make("UserNameIdentityToken");
      case "Filter": return make("DataChangeFilter");
      case "HistoryReadDetails":
        return make(this.flavor === "processed" ? "ReadProcessedDetails" : "ReadRawModifiedDetails");
      case "HistoryData": return make("HistoryData");
      default: return null;  // AdditionalHeader, FilterResult
    }
  }
  builtin(type, field, owner) {
    const n = this.next();
    if (field.hint && field.hint in enumValue) return enumValue[field.hint];
    if (field.name === "IndexRange") return `${n % 5}:${n % 5 + 3}`;
    switch (type) {
      case "Boolean": return n % 2 === 0;
      case "SByte": return -5;
      case "Byte": return 200 - (n % 50);
      case "Int16": return -300;
      case "UInt16": return 40000 + n;
      case "Int32": return -70000 - n;
      case "UInt32": return 3000000000 + n;
      case "Float": return 1.5;
      case "Double": return n + 0.25;
      case "String": return n % 3 === 0 ? `Füllstand ${n}` : `text ${n}`;
      case "XmlElement": return `<a n="${n}"/>`;
      case "DateTime": return this.date();
      case "Guid": return `72962B91-FA75-4AE6-8D28-B404DC7DAF${String(10 + (n % 90))}`;
      case "ByteString": return Buffer.from([n & 255, 0xab, 0xcd, (n * 7) & 255]);
      case "NodeId": return this.nodeId();
      case "StatusCode": return statusList[n % statusList.length];
      case "QualifiedName": return new QualifiedName({ namespaceIndex: 2, name: `Name${n}` });
      case "LocalizedText": return new LocalizedText({ locale: "de-DE", text: `Text ${n}` });
      case "ExtensionObject": return this.extension(owner, field.name);
      case "DataValue": return this.dataValue();
      case "Variant": return this.variant();
      case "DiagnosticInfo": return this.diagnostic();
      default: throw new Error(`no value for ${type}`);
    }
  }
  value(owner, field) {
    if (BUILTINS.includes(field.type)) return this.builtin(field.type, field, owner);
    return this.structure(field.type);
  }
  options(name) {
    const opts = {};
    for (const f of this.types.get(name).fields) {
      const key = lowerFirst(f.name);
      if (f.array) {
        if (f.name === "NotificationData") {
          opts[key] = [this.structure("DataChangeNotification"), this.structure("EventNotificationList"),
            this.structure("StatusChangeNotification")];
        } else {
          opts[key] = [this.value(name, f), this.value(name, f)];
        }
      } else {
        opts[key] = this.value(name, f);
      }
    }
    return opts;
  }
  structure(name) {
    const Cls = t[name];
    if (!Cls) throw new Error(`node-opcua has no type ${name}`);
    return new Cls(this.options(name));
  }
}

// ---- encoding ---------------------------------------------------------------------------------
export function encodeBody(obj) {
  const s = new BinaryStream(obj.binaryStoreSize() + 16);
  encodeNodeId(obj.schema.encodingDefaultBinary, s);
  obj.encode(s);
  return Buffer.from(s.buffer.subarray(0, s.length));
}

export function frame(body) {
  const head = Buffer.alloc(24);
  head.write("MSGF", 0, "latin1");
  head.writeUInt32LE(24 + body.length, 4);
  head.writeUInt32LE(1, 8);   // SecureChannelId
  head.writeUInt32LE(1, 12);  // TokenId
  head.writeUInt32LE(1, 16);  // SequenceNumber
  head.writeUInt32LE(1, 20);  // RequestId
  return Buffer.concat([head, body]);
}

// Leaves come from node-opcua's decoding of its own bytes.
export function objectFixtureText(types, name, obj) {
  const body = encodeBody(obj);
  const back = new t[name]();
  const s = new BinaryStream(body);
  s.length = body.length - obj.binaryStoreSize();
  back.decode(s);
  const leaves = [];
  walk(types, name, back, "", leaves);
  let text = `type ${name}\nchunk ${frame(body).toString("hex")}\n`;
  for (const [p, v] of leaves) text += `leaf ${p} ${v}\n`;
  return text;
}

export function fixtureText(types, name, variant) {
  return objectFixtureText(types, name, new Maker(types, variant).structure(name));
}

export function fixtureList(types) {
  const list = [];
  for (const ty of types.values()) if (ty.dissect && ty.id !== null) list.push([ty.name, ty.name, ""]);
  list.push(["HistoryReadRequest-processed", "HistoryReadRequest", "processed"]);
  return list;
}

// ---- the stack-only fixtures ------------------------------------------------------------------
const qn = (name) => new QualifiedName({ namespaceIndex: 0, name });
const ns0 = (id) => new NodeId(NodeIdType.NUMERIC, id, 0);
const noTime = new Date(Date.UTC(1601, 0, 1));

function alarmFilter() {
  const base = ns0(2041);
  const select = (type, path, attributeId = 13) =>
    new t.SimpleAttributeOperand({ typeDefinitionId: type, browsePath: path, attributeId, indexRange: null });
  const ofType = (id) => new t.ContentFilterElement({ filterOperator: 14,
    filterOperands: [new t.LiteralOperand({ value: new Variant({ dataType: DataType.NodeId, value: ns0(id) }) })] });
  const or = (a, b) => new t.ContentFilterElement({ filterOperator: 11,
    filterOperands: [new t.ElementOperand({ index: a }), new t.ElementOperand({ index: b })] });
  return new t.EventFilter({
    selectClauses: [select(base, [qn("EventId")]), select(base, [qn("EventType")]), select(ns0(2782), [], 1),
      select(ns0(2881), [qn("AckedState"), qn("Id")]), select(ns0(2782), [qn("Retain")])],
    whereClause: new t.ContentFilter({ elements: [or(1, 2), ofType(9341), or(3, 4), ofType(2787), ofType(2788)] }),
  });
}

function requestHeader(handle) {
  return new t.RequestHeader({ authenticationToken: ns0(0), timestamp: noTime, requestHandle: handle,
    returnDiagnostics: 0, auditEntryId: null, timeoutHint: 10000, additionalHeader: null });
}

function stackFixtures() {
  const dataItem = new t.MonitoredItemCreateRequest({
    itemToMonitor: new t.ReadValueId({ nodeId: new NodeId(NodeIdType.STRING, "Var0", 2), attributeId: 13,
      indexRange: null, dataEncoding: new QualifiedName({ namespaceIndex: 0, name: null }) }),
    monitoringMode: 2,
    requestedParameters: new t.MonitoringParameters({ clientHandle: 1, samplingInterval: 100,
      filter: new t.DataChangeFilter({ trigger: 1, deadbandType: 0, deadbandValue: 0 }), queueSize: 1, discardOldest: true }),
  });
  const eventItem = new t.MonitoredItemCreateRequest({
    itemToMonitor: new t.ReadValueId({ nodeId: ns0(2253), attributeId: 12, indexRange: null,
      dataEncoding: new QualifiedName({ namespaceIndex: 0, name: null }) }),
    monitoringMode: 2,
    requestedParameters: new t.MonitoringParameters({ clientHandle: 2, samplingInterval: 0, filter: alarmFilter(),
      queueSize: 1000, discardOldest: true }),
  });
  const elementResult = new t.ContentFilterElementResult({ statusCode: StatusCodes.Good,
    operandStatusCodes: [StatusCodes.Good, StatusCodes.BadInvalidArgument], operandDiagnosticInfos: [] });
  const responseHeader = new t.ResponseHeader({ timestamp: noTime, requestHandle: 9, serviceResult: StatusCodes.Good,
    stringTable: [], additionalHeader: null });
  return {
    EventFilter: alarmFilter(),
    CreateMonitoredItemsRequest: new t.CreateMonitoredItemsRequest({ requestHeader: requestHeader(7), subscriptionId: 3,
      timestampsToReturn: 2, itemsToCreate: [dataItem, eventItem] }),
    EventFilterResult: new t.EventFilterResult({
      selectClauseResults: [StatusCodes.Good, StatusCodes.Good, StatusCodes.BadNodeIdUnknown, StatusCodes.Good,
        StatusCodes.Good],
      selectClauseDiagnosticInfos: [],
      whereClauseResult: new t.ContentFilterResult({ elementResults: [elementResult, elementResult],
        elementDiagnosticInfos: [] }),
    }),
    TransferSubscriptionsRequest: new t.TransferSubscriptionsRequest({ requestHeader: requestHeader(9),
      subscriptionIds: [11, 12, 13], sendInitialValues: true }),
    TransferSubscriptionsResponse: new t.TransferSubscriptionsResponse({ responseHeader,
      results: [new t.TransferResult({ statusCode: StatusCodes.Good, availableSequenceNumbers: [4, 5] }),
        new t.TransferResult({ statusCode: StatusCodes.BadSubscriptionIdInvalid, availableSequenceNumbers: [] })],
      diagnosticInfos: [] }),
  };
}

function main() {
  const args = process.argv.slice(2);
  const at = args.indexOf("--out");
  if (at < 0 || !args[at + 1]) {
    console.error("usage: node ua-encode.mjs [--stack] --out DIR");
    process.exit(2);
  }
  const out = args[at + 1];
  fs.mkdirSync(out, { recursive: true });
  const types = readSchema();
  if (args.includes("--stack")) {
    admitStack = true;
    for (const [name, obj] of Object.entries(stackFixtures())) {
      if (!types.has(name) || types.get(name).id === null) throw new Error(`${name} is not a schema entry with an id`);
      fs.writeFileSync(path.join(out, `stack-${name}.txt`), objectFixtureText(types, name, obj));
    }
    return;
  }
  for (const [file, name, variant] of fixtureList(types)) {
    fs.writeFileSync(path.join(out, `${file}.txt`), fixtureText(types, name, variant));
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
