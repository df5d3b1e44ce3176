// What the browser test and the page benchmark share: finding Debian's
// chromium, starting and stopping `webapi-host serve` on a free loopback
// port, and launching the browser.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

export const API = 'ZAVI.Core.MediaIndexing.IndexFolder';
export const HISTORY_API = 'ZAVI.Core.MediaIndexing.IndexFolder.History';
export const SYNC_API = 'ZAVI.Core.MediaIndexing.Sync';

// --name value pairs; fails without each of `need`.
export function parseArgs(argv, need) {
  const args = {};
  for (let i = 2; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of need) {
    if (!args[name]) throw new Error('missing --' + name);
  }
  return args;
}

// playwright-core's chromium; exits 77 (skipped) when it is not installed.
export async function playwrightChromium() {
  try {
    return (await import('playwright-core')).chromium;
  } catch (e) {
    console.error('SKIPPED: playwright-core is missing: run "npm ci" in ' +
                  'tests/browser (./scripts/test does)');
    process.exit(77);
  }
}

// Chromium from $CHROMIUM, else the first of its usual names on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name]).toString().trim();
    } catch (e) { /* try the next */ }
  }
  throw new Error('chromium is not on PATH (Debian package "chromium")');
}

export function launchBrowser(chromium) {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync'],
  });
}

// Starts `webapi-host serve` on `state` with `flags`, on `port` (0: any
// free one); resolves once it listens.
export async function startHost(host, state, env = {}, flags = [], port = 0) {
  const proc = spawn(host, ['serve', '--state', state, '--listen', '127.0.0.1:' + port,
                            '--access-log', 'off', ...flags], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const log = [];
  const lines = createInterface({ input: proc.stderr });
  const bound = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('host did not start: ' + log.join('\n'))), 15000);
    lines.on('line', (line) => {
      log.push(line);
      const m = line.match(/listening on http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    proc.on('exit', () => reject(new Error('host exited: ' + log.join('\n'))));
  });
  const token = fs.readFileSync(path.join(state, 'webapi.token'), 'utf8').trim();
  return { proc, port: bound, token, log };
}

export async function stopHost(host) {
  if (host.proc.exitCode !== null) return;
  host.proc.kill('SIGTERM');
  await once(host.proc, 'exit');
}

// Another client of the API (`api`, by default the index folders'), as a
// second administrator would be: the whole reply.
export async function apiReply(host, method, params = {}, api = API) {
  const res = await fetch(`http://127.0.0.1:${host.port}/webapi`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + host.token },
    body: JSON.stringify({ api, version: 1, method, params }),
  });
  return res.json();
}
