// The bench broker's simulated Sparkplug B edge node as a host sees it: every payload on
// spBv1.0/Bench/# decoded with sparkplug-payload, commands published as NCMD and DCMD, and the
// faults switched through mqtt-sim-serve, which runs its clients at scale 0.01.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const Long = require('long');
const mqtt = require('mqtt');
const sparkplug = require('sparkplug-payload').get('spBv1.0');
const { startBroker, within, end, sleep } = require('./mqtt_broker_helpers.js');

const num = (v) => (v !== null && typeof v === 'object' && 'low' in v ? Long.fromValue(v).toNumber() : v);
const base = 'spBv1.0/Bench';

// A host on spBv1.0/Bench/#: every message decoded, in arrival order; it comes back after a
// broker restart.
async function host(b) {
  const messages = [];
  const waiters = [];
  const client = mqtt.connect(b.url, { protocolVersion: 5, reconnectPeriod: 50, connectTimeout: 5000 });
  let subscribed;
  const ready = new Promise((r) => (subscribed = r));
  client.on('connect', () => client.subscribe(`${base}/#`, { qos: 1 }, () => subscribed()));
  client.on('message', (topic, payload) => {
    const type = topic.split('/')[2];
    let p;
    try {
      p = sparkplug.decodePayload(payload);
    } catch {
      p = { undecodable: true };  // the test's own bad command
    }
    messages.push({ topic, type, device: topic.split('/')[4], seq: num(p.seq), metrics: p.metrics || [] });
    for (const w of [...waiters]) w();
  });
  await within(ready, 5000, 'the host\'s subscription');
  return {
    client,
    messages,
    mark: () => messages.length,
    // The first message from `from` on that satisfies `pred`.
    async next(pred, from, ms = 3000, what = 'message') {
      const find = () => messages.slice(from).find(pred);
      return within(new Promise((resolve) => {
        const check = () => {
          const m = find();
          if (!m) return;
          waiters.splice(waiters.indexOf(check), 1);
          resolve(m);
        };
        waiters.push(check);
        check();
      }), ms, what);
    },
    publish: (topic, payload) => client.publishAsync(topic, Buffer.from(payload), { qos: 0 }),
  };
}

const bdSeqOf = (m) => num(m.metrics.find((x) => x.name === 'bdSeq').value);
const isType = (type, device) => (m) => m.type === type && (device === undefined || m.device === device);

async function births(h, from) {
  const nbirth = await h.next(isType('NBIRTH'), from, 3000, 'NBIRTH');
  const at = h.messages.indexOf(nbirth);
  const pump = await h.next(isType('DBIRTH', 'pump-sim'), at, 3000, 'DBIRTH pump-sim');
  const tank = await h.next(isType('DBIRTH', 'tank-sim'), at, 3000, 'DBIRTH tank-sim');
  return { nbirth, pump, tank };
}

function checkBirths({ nbirth, pump, tank }, bdSeq) {
  assert.equal(nbirth.seq, 0);
  assert.equal(pump.seq, 1);
  assert.equal(tank.seq, 2);
  const shape = (m) => m.metrics.map((x) => [x.name, num(x.alias), x.type, num(x.value)]);
  assert.deepEqual(shape(nbirth), [['bdSeq', 1, 'Int64', bdSeq], ['Node Control/Rebirth', 2, 'Boolean', false],
    ['Properties/Firmware', 3, 'String', 'sim-1.0']]);
  assert.deepEqual(shape(pump), [['speed', 16, 'Float', 1480], ['running', 17, 'Boolean', true],
    ['current', 18, 'Float', Math.fround(11.8)]]);
  assert.deepEqual(shape(tank), [['level', 32, 'Double', 3.42], ['inlet_open', 33, 'Boolean', true],
    ['temperature', 34, 'Int16', 18]]);
}

function checkData(m) {
  for (const x of m.metrics) {
    assert.equal(x.name, undefined);
    const v = num(x.value);
    switch (num(x.alias)) {
      case 16: assert.ok(v >= 1468 && v <= 1492, `speed ${v}`); break;
      case 18: assert.ok(v >= Math.fround(11.4) && v <= Math.fround(12.2), `current ${v}`); break;
      case 32: assert.ok(v >= 3.37 && v <= 3.47, `level ${v}`); break;
      case 34: assert.equal(v, 18); break;
      case 17: case 33: assert.equal(typeof v, 'boolean'); break;
      default: assert.fail(`alias ${num(x.alias)}`);
    }
  }
}

const command = (metrics) => sparkplug.encodePayload({ timestamp: Date.now(), metrics });
const rebirth = (value, type = 'Boolean') => ({ name: 'Node Control/Rebirth', type, value });

test('killed and reborn: the will, the births and the data that follow', async () => {
  const b = await startBroker(['--clients', '--interval-scale', '0.01']);
  try {
    const h = await host(b);
    let from = h.mark();
    assert.equal((await b.command('fault 1 on')), 'ok');
    const death = await h.next(isType('NDEATH'), from, 3000, 'NDEATH');
    assert.equal(bdSeqOf(death), 0);
    assert.equal(death.seq, undefined);
    await sleep(300);
    assert.equal((await b.status()).edge_online, false);
    from = h.mark();
    await sleep(200);
    assert.equal(h.messages.slice(from).filter((m) => m.type !== 'NDEATH').length, 0, 'the node stays away');

    from = h.mark();
    assert.equal((await b.command('fault 1 off')), 'ok');
    const born = await births(h, from);
    checkBirths(born, 1);
    // DDATA by alias only, in one running seq from 3.
    const at = h.messages.indexOf(born.tank);
    const ddata = [];
    for (let i = at; ddata.length < 20; i = h.messages.indexOf(ddata[ddata.length - 1])) {
      ddata.push(await h.next(isType('DDATA'), i + 1, 3000, 'DDATA'));
    }
    ddata.forEach((m, i) => {
      assert.equal(m.seq, 3 + i);
      checkData(m);
    });
    const status = await b.status();
    assert.equal(status.edge_online, true);
    assert.equal(status.edge_bdseq, 1);
    await end(h.client);
  } finally {
    await b.stop();
  }
});

test('the drop fault loses every seventh DDATA, each a one-seq gap', async () => {
  const b = await startBroker(['--clients', '--interval-scale', '0.01']);
  try {
    const h = await host(b);
    await h.next(isType('DDATA'), 0, 3000, 'DDATA');
    assert.equal((await b.command('fault 0 on')), 'ok');
    await sleep(100);
    const from = h.mark();
    await sleep(1500);
    const seqs = h.messages.slice(from).filter(isType('DDATA')).map((m) => m.seq);
    assert.ok(seqs.length >= 30, `${seqs.length} DDATA`);
    const gaps = [];
    for (let i = 1; i < seqs.length; i++) {
      const step = (seqs[i] - seqs[i - 1] + 256) % 256;
      assert.ok(step === 1 || step === 2, `seq ${seqs[i - 1]} then ${seqs[i]}`);
      if (step === 2) gaps.push(i);
    }
    assert.ok(gaps.length >= 3, `${gaps.length} gaps`);
    for (let k = 1; k < gaps.length; k++) assert.equal(gaps[k] - gaps[k - 1], 6, 'six sent between two lost');
    assert.equal((await b.command('fault 0 off')), 'ok');
    await sleep(100);
    const after = h.mark();
    await sleep(500);
    const more = h.messages.slice(after).filter(isType('DDATA')).map((m) => m.seq);
    for (let i = 1; i < more.length; i++) assert.equal((more[i] - more[i - 1] + 256) % 256, 1);
    await end(h.client);
  } finally {
    await b.stop();
  }
});

test('commands: only a true rebirth metric, in an NCMD or a DCMD, brings the births again', async () => {
  const b = await startBroker(['--clients', '--interval-scale', '0.01']);
  try {
    const h = await host(b);
    await h.next(isType('DDATA'), 0, 3000, 'DDATA');
    const bdSeq = (await b.status()).edge_bdseq;
    let from = h.mark();
    await h.publish(`${base}/NCMD/bench-edge`, command([rebirth(true)]));
    checkBirths(await births(h, from), bdSeq);

    // A metric without a value and not marked null: name and datatype only.
    const name = Buffer.from('Node Control/Rebirth');
    const valueless = Buffer.concat([Buffer.from([0x12, name.length + 4, 0x0a, name.length]), name, Buffer.from([0x20, 11])]);
    from = h.mark();
    for (const p of [command([rebirth(false)]), command([rebirth(null)]), valueless, command([rebirth(1, 'Int32')]),
      command([{ alias: 2, type: 'Boolean', value: true }]), command([{ name: 'speed', type: 'Float', value: 1 }]),
      Buffer.from([0x0a, 0xff, 0xff])]) {
      await h.publish(`${base}/NCMD/bench-edge`, p);
    }
    await h.publish(`${base}/DCMD/bench-edge/pump-sim`, command([{ name: 'speed', type: 'Float', value: 100 }]));
    await sleep(600);
    const later = h.messages.slice(from);
    assert.equal(later.filter((m) => m.type.includes('BIRTH')).length, 0, 'no births');
    const ddata = later.filter(isType('DDATA'));
    assert.ok(ddata.length > 5);
    ddata.forEach(checkData);
    for (let i = 1; i < ddata.length; i++) assert.equal((ddata[i].seq - ddata[i - 1].seq + 256) % 256, 1);

    from = h.mark();
    await h.publish(`${base}/DCMD/bench-edge/pump-sim`, command([rebirth(true)]));
    const again = await births(h, from);
    checkBirths(again, bdSeq);
    assert.equal((await b.status()).edge_bdseq, bdSeqOf(again.nbirth));
    await end(h.client);
  } finally {
    await b.stop();
  }
});

test('after a broker restart the node comes back with the next bdSeq', async () => {
  const b = await startBroker(['--clients', '--interval-scale', '0.01', '--restart-delay-ms', '600']);
  try {
    const h = await host(b);
    await h.next(isType('DDATA'), 0, 3000, 'DDATA');
    const before = (await b.status()).edge_bdseq;
    const from = h.mark();
    assert.equal((await b.command('fault 4 on')), 'ok');
    // The host and the node both return; the node's births may come before the host's
    // subscription, so a rebirth request shows the bdSeq it came back with.
    await within((async () => {
      for (;;) {
        const s = await b.status();
        if (s.edge_online && s.clients.length === 4) return;
        await sleep(50);
      }
    })(), 5000, 'the node and the host back');
    const status = await b.status();
    assert.equal(status.edge_bdseq, (before + 1) % 256);
    const mark = h.mark();
    await h.publish(`${base}/NCMD/bench-edge`, command([rebirth(true)]));
    checkBirths(await births(h, mark), (before + 1) % 256);
    const seen = h.messages.slice(from).filter(isType('NBIRTH')).map(bdSeqOf);
    assert.ok(seen.every((s) => s === (before + 1) % 256), `NBIRTH bdSeq ${seen}`);
    await end(h.client);
  } finally {
    await b.stop();
  }
});
