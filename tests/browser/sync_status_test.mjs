// The media sync's status on the settings page, in a real browser: the
// real media-index-sync is run once on a state directory whose list names
// a missing folder, and the page served by `webapi-host serve` must show
// "Media server updated at HH:MM." under the list (in the browser's time
// zone), "Not indexed: ..." beside that folder alone, and nothing of it
// before the sync ran; axe-core finds no serious violation, light or dark.
// Exits 77 (skipped) when playwright-core is not installed.
//
//   node sync_status_test.mjs --host PATH/webapi-host
//                             --sync PATH/media-index-sync --out DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  launchBrowser, parseArgs, playwrightChromium, startHost, stopHost,
} from './harness.mjs';
import { expectAccessible } from './accessibility.mjs';

const chromium = await playwrightChromium();

// Five hours and 45 minutes ahead of UTC: a page that showed the status's
// UTC time, or dropped the minutes of the offset, shows another HH:MM.
const ZONE = 'Asia/Kathmandu';

const STORED = [
  { path: '/photo/2024', photo: true, music: false, video: false, default: false },
  { path: '/photo/gone', photo: false, music: false, video: true, default: false },
  { path: '/photo/old', photo: true, music: true, video: false, default: false },
];

// A state directory (private, as the sync demands) with share "photo",
// where /photo/gone does not exist; and a directory for the sync's output.
function makeState() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-sync-status-'));
  const state = path.join(dir, 'state');
  const share = path.join(dir, 'volume', 'photo');
  fs.mkdirSync(state, { mode: 0o700 });
  for (const folder of ['2024', 'old']) fs.mkdirSync(path.join(share, folder), { recursive: true });
  fs.writeFileSync(path.join(state, 'shares.json'), JSON.stringify({ photo: { path: share } }));
  fs.writeFileSync(path.join(state, 'indexfolder.json'), JSON.stringify(STORED));
  return { dir, state, output: path.join(dir, 'minidlna.conf') };
}

// HH:MM of the RFC 3339 time `time` in `timeZone`.
function clockIn(time, timeZone) {
  return new Intl.DateTimeFormat('en-GB', {
    timeZone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
  }).format(new Date(time));
}

const rows = (page) => page.locator('#folders tbody tr');

// Opens the page afresh; resolves once the list is loaded.
async function openPage(page, host) {
  await page.goto('about:blank');
  await page.goto(`http://127.0.0.1:${host.port}/#token=${host.token}`);
  await page.locator('#status').filter({ hasText: `Loaded ${STORED.length} folders.` })
    .waitFor({ timeout: 10000 });
}

// Each row's path and the texts of its marks that come from the sync.
async function syncMarks(page) {
  return rows(page).evaluateAll((trs) => trs.map((tr) => [
    tr.querySelector('th > code').textContent,
    [...tr.querySelectorAll('td.marks > *')].map((m) => m.textContent.trim())
      .filter((text) => text.startsWith('Not indexed')),
  ]));
}

// Where the sync's marks do not stand whole in their cell, or lie under
// the row's Remove button, at the page's present width.
async function hiddenMarks(page) {
  return rows(page).evaluateAll((trs) => trs.flatMap((tr) => {
    const cell = tr.querySelector('td.marks').getBoundingClientRect();
    const remove = tr.querySelector('button.remove').getBoundingClientRect();
    return [...tr.querySelectorAll('td.marks > *')]
      .filter((m) => m.textContent.startsWith('Not indexed'))
      .flatMap((m) => {
        const r = m.getBoundingClientRect();
        const found = [];
        if (r.left < cell.left || r.right > cell.right) {
          found.push(`"${m.textContent}" at ${r.left}..${r.right}, out of its cell ${cell.left}..${cell.right}`);
        }
        if (r.left < remove.right && remove.left < r.right && r.top < remove.bottom && remove.top < r.bottom) {
          found.push(`"${m.textContent}" lies under Remove`);
        }
        return found;
      });
  }));
}

async function main() {
  const args = parseArgs(process.argv, ['host', 'sync', 'out']);
  fs.mkdirSync(args.out, { recursive: true });
  const shot = (page, name) => page.screenshot({ path: path.join(args.out, name + '.png'), fullPage: true });
  const { dir, state, output } = makeState();
  const host = await startHost(args.host, state);
  const browser = await launchBrowser(chromium);
  const problems = [];
  try {
    const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, timezoneId: ZONE });
    const page = await context.newPage();
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });

    // 1. The sync never ran: nothing of it on the page.
    await openPage(page, host);
    assert.equal(await page.locator('#sync-status').isVisible(), false, 'a status line without a status');
    assert.equal(await page.getByText(/Media server|Not indexed/).count(), 0);
    assert.deepEqual((await syncMarks(page)).map(([p, marks]) => [p, marks.length]),
                     STORED.map((entry) => [entry.path, 0]));

    // 2. The real sync, once: it leaves /photo/gone out as missing.
    execFileSync(args.sync, ['minidlna', '--state', state, '--output', output],
                 { stdio: ['ignore', 'ignore', 'pipe'] });
    const status = JSON.parse(fs.readFileSync(path.join(state, 'media-sync.json'), 'utf8'));
    assert.deepEqual(status.left_out.map((left) => [left.path, left.reason]), [['/photo/gone', 'missing']]);
    assert.equal(fs.readFileSync(output, 'utf8').split('\n').filter((l) => l.startsWith('media_dir=')).length, 2);

    // 3. The page shows when, in the browser's zone, under the list, and why
    // beside the folder left out, and beside no other.
    await openPage(page, host);
    const hhmm = clockIn(status.time, ZONE);
    assert.notEqual(hhmm, clockIn(status.time, 'UTC'));
    const line = page.locator('#sync-status');
    assert.equal(await line.isVisible(), true, 'no status line');
    assert.equal((await line.textContent()).trim(), `Media server updated at ${hhmm}.`);
    const [list, under] = [await page.locator('#folders').boundingBox(), await line.boundingBox()];
    assert.ok(under.y >= list.y + list.height, `the status line (y ${under.y}) is not under the list (to ${list.y + list.height})`);
    assert.deepEqual(await syncMarks(page), STORED.map((entry) => [
      entry.path, entry.path === '/photo/gone' ? ['Not indexed: ' + status.left_out[0].message] : [],
    ]));
    assert.equal(status.left_out[0].message, 'the folder does not exist');
    for (const width of [1100, 390]) {
      await page.setViewportSize({ width, height: 800 });
      assert.deepEqual(await hiddenMarks(page), [], `the sync's mark at ${width}px`);
    }
    await page.setViewportSize({ width: 1100, height: 800 });
    await shot(page, 'sync-status');
    await page.emulateMedia({ colorScheme: 'dark' });
    await shot(page, 'sync-status-dark');
    await expectAccessible(page, 'the sync status');

    assert.deepEqual(problems, []);
    console.log('sync status test: all steps passed; screenshots in ' + args.out);
  } finally {
    await browser.close();
    await stopHost(host);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
