// Shared by the bench broker's MQTT.js tests: mqtt-sim-serve started with pipes, MQTT.js
// clients that never reconnect, and a bound on waiting.
'use strict';
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const mqtt = require('mqtt');

const program = process.env.KORVEL_MQTT_SIM_SERVE;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startBroker(args = []) {
  const child = spawn(program, ['--no-clients', ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  lines.on('line', (l) => (waiting.length ? waiting.shift()(l) : queued.push(l)));
  const nextLine = () => new Promise((r) => (queued.length ? r(queued.shift()) : waiting.push(r)));
  const ready = JSON.parse(await nextLine());
  return {
    port: ready.port,
    url: `mqtt://127.0.0.1:${ready.port}`,
    async command(line) {
      child.stdin.write(line + '\n');
      return nextLine();
    },
    async status() {
      return JSON.parse(await this.command('status'));
    },
    stop() {
      child.stdin.end();
      return new Promise((r) => {
        const t = setTimeout(() => child.kill('SIGKILL'), 3000);
        child.on('exit', () => {
          clearTimeout(t);
          r();
        });
      });
    },
  };
}

function connect(url, options = {}) {
  return new Promise((resolve, reject) => {
    const c = mqtt.connect(url, { protocolVersion: 5, reconnectPeriod: 0, connectTimeout: 5000, ...options });
    c.once('connect', (connack) => resolve({ client: c, connack }));
    c.once('error', reject);
  });
}

function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no ${what} within ${ms} ms`)), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const end = (c) => new Promise((r) => c.end(true, {}, r));

module.exports = { startBroker, connect, within, end, sleep };
