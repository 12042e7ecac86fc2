// The frame of the node-opcua check scripts: their command-line options, the check counter,
// a fresh folder for the client's PKI, and the run of one named suite that prints each failed
// check, then "N passed, M failed", and exits 1 on a failure (2 for an unknown suite).
import fs from "fs";
import os from "os";
import path from "path";

export function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}

export function checkRun(tool) {
  const pkiRoot = fs.mkdtempSync(path.join(os.tmpdir(), `korvel-${tool}-`));
  let passed = 0;
  let failed = 0;
  function check(name, ok, detail = "") {
    if (ok) ++passed;
    else {
      ++failed;
      console.log(`FAILED ${name}${detail ? ": " + detail : ""}`);
    }
  }
  async function run(suites, suite) {
    if (!suites[suite]) {
      console.error(`${tool}: unknown suite ${suite}`);
      process.exit(2);
    }
    try {
      await suites[suite]();
    } catch (err) {
      check(`suite ${suite}`, false, err.stack ?? err.message);
    }
    fs.rmSync(pkiRoot, { recursive: true, force: true });
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
  }
  return { pkiRoot, check, run };
}
