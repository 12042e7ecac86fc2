// node lossy-proxy.mjs --listen P --to HOST:PORT [--drop-publish N]
//
// A TCP relay on 127.0.0.1:P for the OPC UA stack's lifecycle tests: every connection accepted
// is relayed to HOST:PORT byte for byte. On SIGUSR1 it cuts every relayed connection (both
// sides destroyed at once) while it goes on listening, so that a client sees its connection
// lost while the server stays up. Prints "ready P" once it listens and "cut N" after each cut
// (N: the connections cut); stops on SIGTERM or SIGINT.
//
// With --drop-publish N, on an unsecured channel, the Nth PublishResponse sent in one chunk
// (counted over all connections) whose NotificationMessage carries NotificationData reaches the
// client with that data emptied: decoded and encoded again with node-opcua's codec, the
// MessageSize fixed, every header and the sequence numbers kept, so that the client sees a
// keep-alive announcing the number and then a gap. Prints "emptied S" (the message's sequence number) when it did so.
import net from "net";
import { createRequire } from "module";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const v = process.argv[i + 1];
  if (v === undefined) {
    console.error(`lossy-proxy: ${name} needs a value`);
    process.exit(2);
  }
  return v;
}

const listen = Number(option("--listen", ""));
const to = option("--to", "");
const colon = to.lastIndexOf(":");
const targetHost = to.slice(0, colon);
const targetPort = Number(to.slice(colon + 1));
if (!Number.isInteger(listen) || listen <= 0 || listen > 65535 || colon <= 0 || !Number.isInteger(targetPort)) {
  console.error("usage: node lossy-proxy.mjs --listen P --to HOST:PORT");
  process.exit(2);
}
if (targetHost !== "127.0.0.1" && targetHost !== "localhost" && targetHost !== "::1") {
  console.error("lossy-proxy: only loopback targets");
  process.exit(2);
}

const dropPublish = Number(option("--drop-publish", "0"));
if (!Number.isInteger(dropPublish) || dropPublish < 0) {
  console.error("lossy-proxy: --drop-publish needs a count");
  process.exit(2);
}

const pairs = new Set();

// ---- emptying one PublishResponse ---------------------------------------------------------------
let codec = null;
function loadCodec() {
  if (codec) return codec;
  const require = createRequire(import.meta.url);
  const { PublishResponse } = require("node-opcua-types");
  const { BinaryStream } = require("node-opcua-binary-stream");
  const { decodeNodeId, encodeNodeId } = require("node-opcua-basic-types");
  codec = { PublishResponse, BinaryStream, decodeNodeId, encodeNodeId };
  return codec;
}
const publishResponseId = 829;
const bodyStart = 24;  // MSGF, size, channel id, token id, sequence number, request id
let dataResponses = 0;

// The server's whole message `m`, or the same message with its notification data emptied.
function maybeEmpty(m) {
  if (m.length <= bodyStart || m.toString("latin1", 0, 4) !== "MSGF") return m;
  const { PublishResponse, BinaryStream, decodeNodeId, encodeNodeId } = loadCodec();
  const s = new BinaryStream(m.subarray(bodyStart));
  let id;
  try { id = decodeNodeId(s); } catch { return m; }
  if (id.namespace !== 0 || id.value !== publishResponseId) return m;
  const response = new PublishResponse();
  try { response.decode(s); } catch { return m; }
  const data = response.notificationMessage.notificationData;
  if (!data || data.length === 0) return m;
  if (++dataResponses !== dropPublish) return m;
  response.notificationMessage.notificationData = [];
  const out = new BinaryStream(response.binaryStoreSize() + 16);
  encodeNodeId(id, out);
  response.encode(out);
  const body = Buffer.from(out.buffer.subarray(0, out.length));
  const head = Buffer.from(m.subarray(0, bodyStart));
  head.writeUInt32LE(bodyStart + body.length, 4);
  console.log(`emptied ${response.notificationMessage.sequenceNumber}`);
  return Buffer.concat([head, body]);
}

// Relays whole UA TCP messages from the server, each through maybeEmpty while the channel's
// OPN response names SecurityPolicy None.
const nonePolicy = "http://opcfoundation.org/UA/SecurityPolicy#None";
function messageRelay(write) {
  let held = Buffer.alloc(0);
  let plain = false;
  return (d) => {
    held = held.length ? Buffer.concat([held, d]) : d;
    while (held.length >= 8) {
      const size = held.readUInt32LE(4);
      if (size < 8) {  // not UA TCP: pass the rest through untouched
        write(held);
        held = Buffer.alloc(0);
        return;
      }
      if (held.length < size) return;
      const m = held.subarray(0, size);
      if (m.toString("latin1", 0, 3) === "OPN" && size >= 16) {
        const n = m.readInt32LE(12);
        plain = n > 0 && 16 + n <= size && m.toString("latin1", 16, 16 + n) === nonePolicy;
      }
      write(plain ? maybeEmpty(m) : m);
      held = held.subarray(size);
    }
  };
}

const server = net.createServer((client) => {
  client.setNoDelay(true);
  const upstream = net.connect({ host: targetHost, port: targetPort });
  upstream.setNoDelay(true);
  const pair = { client, upstream };
  pairs.add(pair);
  const end = () => {
    if (!pairs.delete(pair)) return;
    client.destroy();
    upstream.destroy();
  };
  client.on("data", (d) => upstream.write(d));
  upstream.on("data", dropPublish > 0 ? messageRelay((d) => client.write(d)) : (d) => client.write(d));
  for (const s of [client, upstream]) {
    s.on("error", end);
    s.on("close", end);
  }
});

server.on("error", (e) => {
  console.error(`lossy-proxy: ${e.message}`);
  process.exit(1);
});

server.listen(listen, "127.0.0.1", () => console.log(`ready ${listen}`));

process.on("SIGUSR1", () => {
  const n = pairs.size;
  for (const pair of [...pairs]) {
    pairs.delete(pair);
    pair.client.destroy();
    pair.upstream.destroy();
  }
  console.log(`cut ${n}`);
});

function stop() {
  for (const pair of pairs) {
    pair.client.destroy();
    pair.upstream.destroy();
  }
  server.close();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
