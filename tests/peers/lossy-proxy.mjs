// node lossy-proxy.mjs --listen P --to HOST:PORT
//
// A TCP relay on 127.0.0.1:P for the OPC UA stack's lifecycle tests: every connection accepted
// is relayed to HOST:PORT byte for byte. On SIGUSR1 it cuts every relayed connection (both
// sides destroyed at once) while it goes on listening, so that a client sees its connection
// lost while the server stays up. Prints "ready P" once it listens and "cut N" after each cut
// (N: the connections cut); stops on SIGTERM or SIGINT.
import net from "net";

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

const pairs = new Set();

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
  upstream.on("data", (d) => client.write(d));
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
