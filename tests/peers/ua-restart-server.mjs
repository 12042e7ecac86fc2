// node ua-restart-server.mjs --port P --pki DIR --base N
//
// A node-opcua server that a test kills and starts again on the same port and PKI folder: five
// Doubles ns=2;s=Count0 to ns=2;s=Count4 that count up from N (each adds 1 every 100 ms, Count<i>
// starting at N + i), so the values tell which server instance sent them, and the object
// ns=2;s=Tank, a notifier of the Server object, whose ExclusiveLimitAlarm ns=2;s=Tank.LevelAlarm
// (HighLimit 7) is active from the start: its input ns=2;s=Tank.Level is 8.
// Prints "ready P" once it listens; stops on SIGTERM or SIGINT.
import { createRequire } from "module";

const require = createRequire(import.meta.url);
const { OPCUAServer, OPCUACertificateManager, Variant, DataType, StatusCodes } = require("node-opcua");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const port = Number(option("--port", ""));
const pki = option("--pki", "");
const base = Number(option("--base", "1000"));
if (!port || !pki) {
  console.error("ua-restart-server: --port P and --pki DIR are required");
  process.exit(2);
}

const server = new OPCUAServer({
  port,
  hostname: "127.0.0.1",
  host: "127.0.0.1",
  serverCertificateManager: new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true }),
  userCertificateManager: new OPCUACertificateManager({ rootFolder: `${pki}/user` }),
  allowAnonymous: true,
  buildInfo: { productName: "korvel restart peer", buildNumber: String(base) },
});
await server.initialize();
const addressSpace = server.engine.addressSpace;
const ns = addressSpace.registerNamespace("urn:korvel:test:plant");
const objects = addressSpace.rootFolder.objects;

const counters = [];
for (let i = 0; i < 5; ++i)
  counters.push(ns.addVariable({ organizedBy: objects, browseName: `Count${i}`, nodeId: `s=Count${i}`, dataType: "Double",
                                 minimumSamplingInterval: 100,
                                 value: new Variant({ dataType: DataType.Double, value: base + i }) }));
let tick = 0;
const timer = setInterval(() => {
  ++tick;
  const now = new Date();
  counters.forEach((v, i) => v.setValueFromSource({ dataType: DataType.Double, value: base + i + tick }, StatusCodes.Good, now));
}, 100);

addressSpace.installAlarmsAndConditionsService();
const tank = ns.addObject({ organizedBy: objects, browseName: "Tank", nodeId: "s=Tank", notifierOf: objects.server });
const level = ns.addVariable({ componentOf: tank, browseName: "Tank.Level", nodeId: "s=Tank.Level", dataType: "Double",
                               eventSourceOf: tank, value: new Variant({ dataType: DataType.Double, value: 0.0 }) });
const alarm = ns.instantiateExclusiveLimitAlarm("ExclusiveLimitAlarmType", {
  browseName: "Tank.LevelAlarm", nodeId: "s=Tank.LevelAlarm", componentOf: tank, conditionSource: level,
  inputNode: level, highLimit: 7.0,
});
alarm.setEnabledState(true);
level.setValueFromSource({ dataType: DataType.Double, value: 8.0 }, StatusCodes.Good, new Date());

await server.start();
console.log(`ready ${port}`);

async function stop() {
  clearInterval(timer);
  try { await server.shutdown(0); } catch (e) { /* already down */ }
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
