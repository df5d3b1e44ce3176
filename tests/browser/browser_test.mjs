// The settings page in a real browser: Debian's chromium, driven by
// playwright-core, against `webapi-host serve` on a free loopback port with
// a temporary state directory. Screenshots go to --out.
//
//   node browser_test.mjs --host PATH/webapi-host --shim PATH/write_fault_shim.so
//                         --out DIR
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { once } from 'node:events';
import { createInterface } from 'node:readline';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  console.error('playwright-core is missing: run "npm ci" in tests/browser ' +
                '(./scripts/test does)');
  process.exit(1);
}

const API = 'ZAVI.Core.MediaIndexing.IndexFolder';

function parseArgs(argv) {
  const args = {};
  for (let i = 2; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['host', 'shim', 'out']) {
    if (!args[need]) throw new Error('missing --' + need);
  }
  return args;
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

// A state directory with share "photo": two folders on disk, one missing.
function makeState() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-browser-'));
  const share = path.join(dir, 'volume', 'photo');
  for (const folder of ['2024', 'old']) fs.mkdirSync(path.join(share, folder), { recursive: true });
  fs.writeFileSync(path.join(dir, 'shares.json'), JSON.stringify({ photo: { path: share } }));
  fs.writeFileSync(path.join(dir, 'indexfolder.json'), JSON.stringify([
    { path: '/photo/2024', photo: true, music: false, video: false, default: false },
    { path: '/photo/gone', photo: false, music: false, video: true, default: false },
    { path: '/photo/old', photo: true, music: false, video: false, default: true },
  ]));
  return dir;
}

// Starts `webapi-host serve`; resolves once it listens.
async function startHost(host, state, env = {}) {
  const proc = spawn(host, ['serve', '--state', state, '--listen', '127.0.0.1:0'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const log = [];
  const lines = createInterface({ input: proc.stderr });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('host did not start: ' + log.join('\n'))), 15000);
    lines.on('line', (line) => {
      log.push(line);
      const m = line.match(/listening on http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    proc.on('exit', () => reject(new Error('host exited: ' + log.join('\n'))));
  });
  const token = fs.readFileSync(path.join(state, 'webapi.token'), 'utf8').trim();
  return { proc, port, token, log };
}

async function stopHost(host) {
  if (host.proc.exitCode !== null) return;
  host.proc.kill('SIGTERM');
  await once(host.proc, 'exit');
}

// Another client of the API, as a second administrator would be.
async function api(host, method, params = {}) {
  const res = await fetch(`http://127.0.0.1:${host.port}/webapi`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + host.token },
    body: JSON.stringify({ api: API, version: 1, method, params }),
  });
  const reply = await res.json();
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.data;
}

const rows = (page) => page.locator('#folders tbody tr');
const row = (page, folder) => rows(page).filter({ has: page.getByText(folder, { exact: true }) });

async function expectText(locator, text) {
  await locator.filter({ hasText: text }).first().waitFor({ timeout: 10000 });
}

async function main() {
  const args = parseArgs(process.argv);
  fs.mkdirSync(args.out, { recursive: true });
  const shot = (page, name) => page.screenshot({ path: path.join(args.out, name + '.png'), fullPage: true });
  const state = makeState();
  let host = await startHost(args.host, state);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync'],
  });
  // Script errors and refused resources (the page's policy) fail the test;
  // failed loads are expected where the test cuts the server off.
  const problems = [];
  const watch = (page) => {
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) {
        problems.push('console: ' + m.text());
      }
    });
  };

  try {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
    const page = await context.newPage();
    watch(page);

    // 1. Opened with the token in the fragment: the list, marks, no token left in the URL.
    await page.goto(`http://127.0.0.1:${host.port}/#token=${host.token}`);
    await expectText(page.locator('#status'), 'Loaded 3 folders.');
    assert.equal(await rows(page).count(), 3);
    assert.ok(!page.url().includes(host.token), 'token left in the URL: ' + page.url());
    await expectText(row(page, '/photo/gone'), 'Missing on disk');
    await expectText(row(page, '/photo/2024'), 'On disk');
    await expectText(row(page, '/photo/old'), 'Default');
    assert.equal(await page.getByLabel('video in /photo/gone').isChecked(), true);
    await shot(page, '1-loaded');

    // 2. Edit with the keyboard: a type on, a folder added, one removed; save.
    await page.getByLabel('music in /photo/2024').focus();
    await page.keyboard.press('Space');
    await page.getByLabel('Folder path').focus();
    await page.keyboard.type('/photo/new');
    await page.keyboard.press('Enter');
    await expectText(row(page, '/photo/new'), 'Not saved yet');
    await page.getByLabel('video in /photo/new').check();
    await page.getByRole('button', { name: 'Remove /photo/old' }).click();
    await expectText(page.locator('#dirty'), 'unsaved changes');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#status'), 'Saved.');
    assert.deepEqual((await api(host, 'get')).folders, [
      { path: '/photo/2024', types: ['photo', 'music'], default: false, exist: true },
      { path: '/photo/gone', types: ['video'], default: false, exist: false },
      { path: '/photo/new', types: ['video'], default: false, exist: false },
    ]);
    assert.equal(await page.locator('#dirty').isHidden(), true);
    await shot(page, '2-saved');

    // 3. A reload keeps the token for the tab and shows what was stored.
    await page.reload();
    await expectText(page.locator('#status'), 'Loaded 3 folders.');
    assert.equal(await page.getByLabel('music in /photo/2024').isChecked(), true);
    assert.equal(await row(page, '/photo/old').count(), 0);

    // 4. Readable at 200% zoom: half the CSS width, nothing to scroll sideways.
    await page.setViewportSize({ width: 550, height: 800 });
    const overflow = await page.evaluate(() =>
      document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, 'page scrolls sideways by ' + overflow + 'px at 200% zoom');
    await shot(page, '3-zoom-200');
    await page.setViewportSize({ width: 1100, height: 800 });

    // 5. A change made behind the page's back stops its save.
    await page.getByLabel('photo in /photo/gone').check();
    await api(host, 'set', { folders: [{ path: '/photo/2024', types: ['photo'] }] });
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('heading', { name: 'Not saved: someone else changed the list' }).waitFor();
    assert.deepEqual((await api(host, 'get')).folders,
                     [{ path: '/photo/2024', types: ['photo'], default: false, exist: true }]);
    await shot(page, '4-conflict');
    await page.getByRole('button', { name: 'Reload the list' }).click();
    await expectText(page.locator('#status'), 'Reloaded the current list');
    assert.equal(await rows(page).count(), 1);
    await expectText(page.locator('#unsaved-list li'), '/photo/gone: photo, video');
    await shot(page, '5-after-conflict');

    // 6. A wrong token: its message, then the right one typed in.
    const other = await browser.newContext();
    const second = await other.newPage();
    watch(second);
    await second.goto(`http://127.0.0.1:${host.port}/#token=not-the-token`);
    await expectText(second.locator('#error'), 'The access token is missing or wrong');
    await expectText(second.locator('#error'), '(error 107)');
    await shot(second, '6-wrong-token');
    await second.getByRole('textbox', { name: 'Access token' }).fill(host.token);
    await second.keyboard.press('Enter');
    await expectText(second.locator('#status'), 'Loaded 1 folder.');
    await other.close();

    // 7. A store whose writes fail: error 2800 in plain words, file unchanged.
    await stopHost(host);
    host = await startHost(args.host, state, {
      LD_PRELOAD: args.shim,
      ZAVI_FAULT_STEP: 'rename',
      ASAN_OPTIONS: (process.env.ASAN_OPTIONS || '') + ':verify_asan_link_order=0',
    });
    const before = fs.readFileSync(path.join(state, 'indexfolder.json'));
    await page.goto(`http://127.0.0.1:${host.port}/#token=${host.token}`);
    await expectText(page.locator('#status'), 'Loaded 1 folder.');
    await page.getByLabel('video in /photo/2024').check();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#error'), 'The folder list could not be saved');
    await expectText(page.locator('#error'), '(error 2800)');
    assert.deepEqual(fs.readFileSync(path.join(state, 'indexfolder.json')), before);
    await shot(page, '7-store-failed');

    // 8. The server gone: a lost connection, said as such.
    await stopHost(host);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#error'), 'The connection to the server was lost');

    assert.deepEqual(problems, []);
    console.log('browser test: 8 steps passed; screenshots in ' + args.out);
  } finally {
    await browser.close();
    await stopHost(host);
    fs.rmSync(state, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
