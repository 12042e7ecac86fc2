// The bench broker (mqtt-sim-serve) against MQTT.js and frames made with mqtt-packet.
// Run by ctest with KORVEL_MQTT_SIM_SERVE naming the program; everything on 127.0.0.1.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const mqtt = require('mqtt');
const mqttPacket = require('mqtt-packet');

const { startBroker, connect, within, end, sleep } = require('./mqtt_broker_helpers.js');

// A raw connection: frames made with mqtt-packet, answers parsed the same way.
function raw(port, version = 5) {
  const socket = net.connect(port, '127.0.0.1');
  const parser = mqttPacket.parser({ protocolVersion: version });
  const packets = [];
  const waiters = [];
  let closed = false;
  const check = () => {
    for (let i = waiters.length - 1; i >= 0; i--) {
      const w = waiters[i];
      const at = packets.findIndex(w.pred);
      if (at >= 0) {
        waiters.splice(i, 1);
        w.resolve(packets.splice(at, 1)[0]);
      } else if (closed) {
        waiters.splice(i, 1);
        w.resolve(null);
      }
    }
  };
  parser.on('packet', (p) => {
    packets.push(p);
    check();
  });
  socket.on('data', (d) => parser.parse(d));
  socket.on('close', () => {
    closed = true;
    check();
  });
  socket.on('error', () => {});
  return {
    socket,
    send(packet) {
      socket.write(mqttPacket.generate(packet, { protocolVersion: version }));
    },
    writeRaw(buf) {
      return new Promise((r) => socket.write(buf, r));
    },
    next(pred = () => true, ms = 3000) {
      return new Promise((resolve) => {
        const w = { pred, resolve };
        waiters.push(w);
        check();
        setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i >= 0) {
            waiters.splice(i, 1);
            resolve(null);
          }
        }, ms);
      });
    },
    packets,
    get closed() {
      return closed;
    },
    async connect(clientId, extra = {}) {
      this.send({ cmd: 'connect', protocolId: 'MQTT', protocolVersion: version, clean: true, clientId, keepalive: 60,
                  ...extra });
      const ack = await this.next((p) => p.cmd === 'connack');
      assert.ok(ack, 'CONNACK');
      return ack;
    },
    end() {
      socket.destroy();
    },
  };
}

const cmdIs = (cmd) => (p) => p.cmd === cmd;

test('one copy carries both subscription identifiers; share members get a third each', async () => {
  const b = await startBroker();
  try {
    const { client: sub } = await connect(b.url);
    await sub.subscribeAsync('ids/#', { qos: 0, properties: { subscriptionIdentifier: 1 } });
    await sub.subscribeAsync('ids/+/x', { qos: 1, properties: { subscriptionIdentifier: 2 } });
    const got = [];
    sub.on('message', (t, m, p) => got.push(p));
    const { client: pub } = await connect(b.url);
    await pub.publishAsync('ids/a/x', 'v', { qos: 1 });
    await sleep(300);
    assert.equal(got.length, 1);
    assert.deepEqual(got[0].properties.subscriptionIdentifier, [1, 2]);
    assert.equal(got[0].qos, 1);

    const members = await Promise.all([0, 1, 2].map(() => connect(b.url)));
    const counts = [0, 0, 0];
    await Promise.all(members.map(({ client }, i) => {
      client.on('message', () => counts[i]++);
      return client.subscribeAsync('$share/g/load/#', { qos: 1 });
    }));
    for (let i = 0; i < 30; i++) await pub.publishAsync(`load/${i}`, String(i), { qos: 1 });
    await sleep(500);
    assert.deepEqual(counts, [10, 10, 10]);
    await Promise.all([sub, pub, ...members.map((m) => m.client)].map(end));
  } finally {
    await b.stop();
  }
});

test('the client\'s Receive Maximum holds the rest in the queue until acknowledged', async () => {
  const b = await startBroker();
  try {
    const slow = raw(b.port);
    await slow.connect('slow', { properties: { receiveMaximum: 2 } });
    slow.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic: 'rm', qos: 1 }] });
    assert.ok(await slow.next(cmdIs('suback')));
    const { client: pub } = await connect(b.url);
    for (let i = 0; i < 5; i++) await pub.publishAsync('rm', String(i), { qos: 1 });
    await sleep(300);
    const first = slow.packets.filter(cmdIs('publish'));
    assert.equal(first.length, 2);
    const row = (s) => s.clients.find((c) => c.client_id === 'slow');
    assert.equal(row(await b.status()).queued, 3);
    slow.packets.length = 0;
    slow.send({ cmd: 'puback', messageId: first[0].messageId, reasonCode: 0 });
    const third = await slow.next(cmdIs('publish'));
    assert.equal(third.payload.toString(), '2');
    await sleep(200);
    assert.equal(slow.packets.filter(cmdIs('publish')).length, 0);
    assert.equal(row(await b.status()).queued, 2);
    slow.end();
    await end(pub);
  } finally {
    await b.stop();
  }
});

test('a resumed 3.1.1 session resends with dup; outbound aliases resolve in MQTT.js', async () => {
  const b = await startBroker();
  try {
    const first = raw(b.port, 4);
    await first.connect('resume', { clean: false });
    first.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic: 'dup', qos: 1 }] });
    assert.ok(await first.next(cmdIs('suback')));
    const { client: pub } = await connect(b.url);
    await pub.publishAsync('dup', 'once', { qos: 1 });
    assert.ok(await first.next(cmdIs('publish')));
    first.end();
    await sleep(200);
    // Listening before the CONNACK: the resent PUBLISH follows it at once.
    const again = mqtt.connect(b.url, { protocolVersion: 4, clientId: 'resume', clean: false, reconnectPeriod: 0 });
    const redelivered = await within(new Promise((r) => again.once('message', (t, m, p) => r(p))), 3000, 'resend');
    assert.equal(redelivered.dup, true);
    assert.equal(redelivered.payload.toString(), 'once');
    await end(again);

    const errors = [];
    const { client: aliased } = await connect(b.url, { properties: { topicAliasMaximum: 10 } });
    aliased.on('error', (e) => errors.push(e.message));
    const topics = [];
    aliased.on('message', (t) => topics.push(t));
    await aliased.subscribeAsync('al/#');
    for (let i = 0; i < 3; i++) await pub.publishAsync('al/one', 'x');
    await sleep(300);
    assert.deepEqual(topics, ['al/one', 'al/one', 'al/one']);
    assert.deepEqual(errors, []);
    await Promise.all([aliased, pub].map(end));
  } finally {
    await b.stop();
  }
});

test('takeover, will delays and DISCONNECT with or without the will', async () => {
  const b = await startBroker();
  try {
    const { client: watcher } = await connect(b.url);
    const wills = [];
    const t0 = Date.now();
    watcher.on('message', (t) => wills.push({ t, at: Date.now() }));
    await watcher.subscribeAsync('will/#');

    const will = (topic, delay) => ({ topic, payload: 'gone', qos: 0, retain: false,
                                      properties: delay ? { willDelayInterval: delay } : {} });
    const { client: old } = await connect(b.url, { clientId: 'twin', will: will('will/twin') });
    const reason = new Promise((r) => old.once('disconnect', (p) => r(p.reasonCode)));
    const { client: twin } = await connect(b.url, { clientId: 'twin' });
    assert.equal(await within(reason, 3000, 'takeover DISCONNECT'), 142);

    // Delay 2 s within an expiry of 4 s; delay 10 s, cut short by the expiry at 4 s.
    const raws = [];
    for (const [id, delay] of [['w2', 2], ['w10', 10]]) {
      const r = raw(b.port);
      await r.connect(id, { will: will(`will/${id}`, delay), properties: { sessionExpiryInterval: 4 } });
      raws.push(r);
    }
    const cut = Date.now();
    raws.forEach((r) => r.end());
    // DISCONNECT 0x04 publishes the will, 0x00 does not.
    for (const [id, code] of [['d4', 4], ['d0', 0]]) {
      const r = raw(b.port);
      await r.connect(id, { will: will(`will/${id}`) });
      r.send({ cmd: 'disconnect', reasonCode: code });
      await sleep(100);
      r.end();
    }
    await sleep(5000);
    const at = (t) => wills.find((w) => w.t === t);
    assert.equal(at('will/twin'), undefined);
    assert.ok(at('will/d4'));
    assert.equal(at('will/d0'), undefined);
    const w2 = at('will/w2').at - cut;
    const w10 = at('will/w10').at - cut;
    assert.ok(w2 > 1500 && w2 < 3000, `w2 after ${w2} ms`);
    assert.ok(w10 > 3500 && w10 < 5000, `w10 after ${w10} ms`);
    assert.ok(t0 <= cut);
    await Promise.all([watcher, twin].map(end));
  } finally {
    await b.stop();
  }
});

test('the restart disconnects with 139 and forgets the session', async () => {
  const b = await startBroker(['--restart-delay-ms', '500']);
  try {
    const { client } = await connect(b.url, { clientId: 'r1', clean: false, properties: { sessionExpiryInterval: 300 } });
    const got = new Promise((r) => client.once('disconnect', (p) => r(p)));
    await b.command('fault 4 on');
    const packet = await within(got, 3000, 'restart DISCONNECT');
    assert.equal(packet.reasonCode, 139);
    assert.equal(packet.properties.reasonString, 'broker restarting');
    await sleep(700);
    const { client: again, connack } = await connect(b.url, { clientId: 'r1', clean: false });
    assert.equal(connack.sessionPresent, false);
    await end(again);
  } finally {
    await b.stop();
  }
});

test('crafted frames: aliases, PUBREL, QoS 2 duplicates and the frame limit', async () => {
  const b = await startBroker();
  try {
    for (const [name, alias, topic] of [['unbound', 5, ''], ['above 32', 33, 'x']]) {
      const r = raw(b.port);
      await r.connect(`alias-${name}`);
      r.send({ cmd: 'publish', topic, payload: 'x', qos: 0, properties: { topicAlias: alias } });
      const d = await r.next(cmdIs('disconnect'));
      assert.equal(d && d.reasonCode, 148, name);
      r.end();
    }
    const r = raw(b.port);
    await r.connect('rel');
    r.send({ cmd: 'pubrel', messageId: 77, reasonCode: 0 });
    assert.equal((await r.next(cmdIs('pubcomp'))).reasonCode, 146);

    const { client: sub } = await connect(b.url);
    let delivered = 0;
    sub.on('message', () => delivered++);
    await sub.subscribeAsync('q2', { qos: 2 });
    const q2 = { cmd: 'publish', topic: 'q2', payload: 'x', qos: 2, messageId: 9 };
    r.send(q2);
    r.send({ ...q2, dup: true });
    assert.ok(await r.next(cmdIs('pubrec')));
    assert.ok(await r.next(cmdIs('pubrec')));
    r.send({ cmd: 'pubrel', messageId: 9 });
    assert.equal((await r.next(cmdIs('pubcomp'))).reasonCode, 0);
    await sleep(300);
    assert.equal(delivered, 1);
    r.end();
    await end(sub);

    // A frame of 16,777,216 bytes is taken; one of 16,777,218 closes the connection.
    for (const [total, taken] of [[16777216, true], [16777218, false]]) {
      const big = raw(b.port);
      await big.connect(`big-${total}`);
      const remaining = total - 5;
      const head = Buffer.from([0x30, (remaining & 0x7f) | 0x80, ((remaining >> 7) & 0x7f) | 0x80,
                                ((remaining >> 14) & 0x7f) | 0x80, remaining >> 21]);
      const body = Buffer.alloc(remaining);
      body.writeUInt16BE(3, 0);
      body.write('big', 2);
      body[5] = 0;  // no properties
      await big.writeRaw(Buffer.concat([head, body]));
      big.send({ cmd: 'pingreq' });
      const pong = await big.next(cmdIs('pingresp'), 10000);
      assert.equal(Boolean(pong), taken, `frame of ${total}`);
      if (!taken) assert.ok(big.closed);
      big.end();
    }
  } finally {
    await b.stop();
  }
});

test('mends: a refused QoS disconnects with 155; a DISCONNECT cannot outlast the expiry limit', async () => {
  const b = await startBroker(['--maximum-qos', '1', '--max-session-expiry', '300']);
  try {
    const r = raw(b.port);
    await r.connect('q2');
    r.send({ cmd: 'publish', topic: 't', payload: 'x', qos: 2, messageId: 1 });
    assert.equal((await r.next(cmdIs('disconnect'))).reasonCode, 155);
    r.end();

    const s = raw(b.port);
    await s.connect('long', { properties: { sessionExpiryInterval: 60 } });
    s.send({ cmd: 'disconnect', reasonCode: 0, properties: { sessionExpiryInterval: 3600 } });
    await sleep(300);
    s.end();
    const waiting = (await b.status()).waiting;
    assert.deepEqual(waiting, [{ client_id: 'long', seconds: 300, kind: 1 }]);
  } finally {
    await b.stop();
  }
});

test('a message larger than a client\'s Maximum Packet Size is dropped for that client alone', async () => {
  const b = await startBroker();
  try {
    // To a subscriber of "mps" a packet is its payload and 8 bytes (10 at QoS 1).
    const limited = raw(b.port);
    await limited.connect('limited', { properties: { maximumPacketSize: 64 } });
    const open = raw(b.port);
    await open.connect('open');
    for (const r of [limited, open]) {
      r.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic: 'mps', qos: 1 }] });
      assert.ok(await r.next(cmdIs('suback')));
    }
    const { client: pub } = await connect(b.url);
    const sent = [['a', 32, 0], ['b', 72, 0], ['c', 30, 1], ['d', 70, 1], ['end', 1, 1]];
    for (const [name, size, qos] of sent) await pub.publishAsync('mps', name.padEnd(size, '.'), { qos });
    const names = async (r) => {
      assert.ok(await r.next((p) => p.cmd === 'publish' && p.payload.toString() === 'end', 5000), 'the last message');
      return r.packets.filter(cmdIs('publish')).map((p) => p.payload.toString().replace(/\.+$/, ''));
    };
    // The last one comes last: what was dropped would have come before it.
    assert.deepEqual([...(await names(limited)), 'end'], ['a', 'c', 'end']);
    assert.deepEqual([...(await names(open)), 'end'], ['a', 'b', 'c', 'd', 'end']);
    assert.equal(limited.closed, false, 'the limited client stays connected');
    assert.equal(limited.packets.filter(cmdIs('disconnect')).length, 0);
    limited.end();
    open.end();
    await end(pub);
  } finally {
    await b.stop();
  }
});
