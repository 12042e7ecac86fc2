// node ua-sim-reference.mjs --port P
//
// The reference for the simulator's benchmark: a node-opcua server on 127.0.0.1:P (SecurityPolicy
// None, anonymous) with the simulator's address space as far as the benchmark reads it: the plant
// and DI namespaces at 2 and 3, the 26 variables with their NodeIds, DataTypes and access levels,
// values changed on the same periods, and both historized tags prefilled with 3,600 values, one a
// second up to now, then one more each second. Prints "ready P"; stops on SIGTERM or SIGINT.
import { createRequire } from "module";
import fs from "fs";
import os from "os";
import path from "path";
import { PLANT_URI, DI_URI, VARIABLES } from "./ua-sim-plant.mjs";

const require = createRequire(import.meta.url);
const { OPCUAServer, OPCUACertificateManager, Variant, DataType, StatusCodes, SecurityPolicy, MessageSecurityMode } =
  require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const port = Number(option("--port", ""));
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  console.error("ua-sim-reference: --port P is required");
  process.exit(2);
}
const pki = fs.mkdtempSync(path.join(os.tmpdir(), "korvel-ua-sim-reference-"));
const server = new OPCUAServer({
  port, hostname: "127.0.0.1", host: "127.0.0.1",
  serverCertificateManager: new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true }),
  securityPolicies: [SecurityPolicy.None], securityModes: [MessageSecurityMode.None], allowAnonymous: true,
  maxConnectionsPerEndpoint: 100,
  serverCapabilities: { operationLimits: { maxNodesPerRead: 100000, maxNodesPerHistoryReadData: 1000,
                                           maxMonitoredItemsPerCall: 1000 } },
  buildInfo: { productName: "Korvel simulator reference", buildNumber: "1" },
});
await server.initialize();
const addressSpace = server.engine.addressSpace;
const plant = addressSpace.registerNamespace(PLANT_URI);
addressSpace.registerNamespace(DI_URI);
const objects = addressSpace.rootFolder.objects;

const TYPES = { 1: DataType.Boolean, 5: DataType.UInt16, 7: DataType.UInt32, 10: DataType.Float, 11: DataType.Double };
const ACCESS = { 1: "CurrentRead", 3: "CurrentRead | CurrentWrite", 5: "CurrentRead | HistoryRead" };
// A wave per tag, as the plant's generator makes its values from the time.
const valueAt = (index, type, t) => {
  const wave = 10 + index + 2 * Math.sin(t / (20000 + 1000 * index));
  if (type === 1) return Math.floor(t / 60000) % 2 === 0;
  if (type === 5 || type === 7) return Math.floor(wave);
  return Math.round(wave * 1000) / 1000;
};

const timers = [];
const parents = new Map();
const folderFor = (dotted) => {
  const parts = dotted.split(".").slice(0, -1);
  let parent = objects;
  let key = "";
  for (const part of parts) {
    key = key ? `${key}.${part}` : part;
    if (!parents.has(key)) parents.set(key, plant.addObject({ organizedBy: parent, browseName: part, nodeId: `s=${key}` }));
    parent = parents.get(key);
  }
  return parent;
};
VARIABLES.forEach(([name, type, , access, historized, sampling], index) => {
  const variable = plant.addVariable({
    componentOf: folderFor(name), browseName: name.split(".").at(-1), nodeId: `s=${name}`, dataType: TYPES[type],
    accessLevel: ACCESS[access], userAccessLevel: ACCESS[access], historizing: historized,
    minimumSamplingInterval: sampling,
  });
  const set = (t) => variable.setValueFromSource({ dataType: TYPES[type], value: valueAt(index, type, t) },
                                                 StatusCodes.Good, new Date(t));
  if (historized) {
    addressSpace.installHistoricalDataNode(variable, { maxOnlineValues: 3600 + 100000 });
    const end = Math.floor(Date.now() / 1000) * 1000;
    for (let i = 3599; i >= 0; --i) set(end - i * 1000);
    let next = end + 1000;
    timers.push(setInterval(() => { set(next); next += 1000; }, 1000));
  } else {
    set(Date.now());
    if (sampling > 0 && access !== 3) timers.push(setInterval(() => set(Date.now()), Math.max(50, sampling)));
  }
});

await server.start();
console.log(`ready ${port}`);
const stop = async () => {
  for (const t of timers) clearInterval(t);
  await server.shutdown(0).catch(() => {});
  fs.rmSync(pki, { recursive: true, force: true });
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
