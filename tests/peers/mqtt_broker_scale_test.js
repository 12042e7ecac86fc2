// The bench broker with 200 MQTT.js subscribers: every QoS 1 message exactly once to each,
// and the status listing them while they stay and none after they leave.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startBroker, connect, within, end, sleep } = require('./mqtt_broker_helpers.js');

test('200 QoS 1 subscribers each receive 50 messages exactly once', async () => {
  const b = await startBroker();
  try {
    const n = 200;
    const m = 50;
    const seen = [];
    const clients = [];
    for (let batch = 0; batch < n; batch += 50) {
      const made = await Promise.all(Array.from({ length: 50 }, (_, i) => connect(b.url, { clientId: `s${batch + i}` })));
      for (const { client } of made) {
        const got = new Map();
        seen.push(got);
        client.on('message', (t, payload) => {
          const k = payload.toString();
          got.set(k, (got.get(k) || 0) + 1);
        });
        clients.push(client);
      }
      await Promise.all(made.map(({ client }) => client.subscribeAsync('scale/fan', { qos: 1 })));
    }
    assert.equal((await b.status()).clients.length, n);
    const { client: pub } = await connect(b.url, { clientId: 'publisher' });
    for (let i = 0; i < m; i++) await pub.publishAsync('scale/fan', String(i), { qos: 1 });
    const complete = () => seen.every((got) => got.size === m);
    await within((async () => {
      while (!complete()) await sleep(50);
    })(), 30000, 'every delivery');
    await sleep(300);
    for (const got of seen) for (const count of got.values()) assert.equal(count, 1);
    await Promise.all([...clients, pub].map(end));
    let left = -1;
    for (let i = 0; i < 50 && left !== 0; i++) {
      await sleep(100);
      left = (await b.status()).clients.length;
    }
    assert.equal(left, 0);
  } finally {
    await b.stop();
  }
});
