// The settings page's benchmark (./scripts/bench-page): the page in
// headless chromium against `webapi-host serve` holding --folders stored
// folders (default 10,000, each on disk). It times the load, each kind of
// edit as interaction to next paint (PerformanceObserver event timing),
// Save up to "Saved" beside the server's set, a conflict's reload, and the
// frame gaps while scrolling (requestAnimationFrame), and prints them as a
// table; beside each interaction, the longest task (long tasks API) while
// it ran. --cpu-slowdown N slows the browser's CPU N times (DevTools'
// Emulation.setCPUThrottlingRate), as a phone-class CPU would be. Not a
// test: it fails only when the page does not work.
//
//   node page_bench.mjs --host PATH/webapi-host [--folders N] [--web DIR]
//                       [--cpu-slowdown N]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, parseArgs, playwrightChromium, startHost, stopHost } from './harness.mjs';

const chromium = await playwrightChromium();

// What the page records for the benchmark, in the page itself before its
// own script runs: interactions (event timing), marks when the status
// line says "Loaded" or "Saved" and when Save is clicked, marks around the
// "set" call, and the gaps between frames.
function recorder() {
  window.__bench = { events: [], frames: [], tasks: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.tasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.interactionId) {
        window.__bench.events.push({ id: e.interactionId, name: e.name,
                                     start: e.startTime, duration: e.duration });
      }
    }
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
  document.addEventListener('click', (event) => {
    if (event.target.id === 'save') performance.mark('save-clicked');
  }, true);
  const fetched = window.fetch;
  window.fetch = async (url, options) => {
    const method = options && options.body ? JSON.parse(options.body).method : '';
    if (method === 'set') performance.mark('set-sent');
    const reply = await fetched(url, options);
    if (method === 'set') performance.mark('set-done');
    return reply;
  };
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      const text = document.getElementById('status').textContent;
      if (text.startsWith('Loaded') && !performance.getEntriesByName('loaded').length) {
        performance.mark('loaded');
      }
      if (text.startsWith('Saved')) performance.mark('saved');
    }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
}

const SHARES = ['photo', 'music', 'video'];
const folderPath = (i) => '/' + SHARES[i % 3] + '/set ' + String(Math.floor(i / 100)).padStart(3, '0') +
                          '/album ' + String(i).padStart(5, '0');

// A state directory with `n` stored folders, each on disk.
function makeState(n) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-page-bench-'));
  const shares = {};
  for (const share of SHARES) shares[share] = { path: path.join(dir, 'volume', share) };
  const stored = [];
  for (let i = 0; i < n; ++i) {
    const p = folderPath(i);
    fs.mkdirSync(path.join(dir, 'volume', p), { recursive: true });
    const share = SHARES[i % 3];
    stored.push({ path: p, photo: share === 'photo', music: share === 'music',
                  video: share === 'video', default: i < 3 });
  }
  fs.writeFileSync(path.join(dir, 'shares.json'), JSON.stringify(shares));
  fs.writeFileSync(path.join(dir, 'indexfolder.json'), JSON.stringify(stored));
  return dir;
}

const now = (page) => page.evaluate(() => performance.now());
// Waits for the next frame and for the observer's reports to come in.
const settle = (page) => page.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => setTimeout(resolve, 150))));

// The longest interaction since `from`: its time, and how many there were;
// and the longest task that started since then (0: none over 50 ms).
async function slowest(page, from) {
  const { events, tasks } = await page.evaluate((t) => ({
    events: window.__bench.events.filter((e) => e.start >= t),
    tasks: window.__bench.tasks.filter((e) => e.start >= t),
  }), from);
  const byId = new Map();
  for (const e of events) byId.set(e.id, Math.max(byId.get(e.id) || 0, e.duration));
  return { worst: Math.max(0, ...byId.values()), slow: byId.size,
           task: Math.max(0, ...tasks.map((e) => e.duration)) };
}

const ms = (t, floor) => (t === 0 ? '< ' + floor : String(Math.round(t)));

// Runs `act` and gives its interaction to next paint, and the longest task
// meanwhile: "INP (task)". An interaction under 16 ms is not reported by
// the browser and shows as "< 16"; a task under 50 ms as "< 50".
async function timed(page, act) {
  const from = await now(page);
  await act();
  await settle(page);
  const { worst, task } = await slowest(page, from);
  return ms(worst, 16) + ' (' + ms(task, 50) + ')';
}

const measure = (page, from, to) => page.evaluate(([a, b]) => {
  const last = (name) => performance.getEntriesByName(name).at(-1).startTime;
  return last(b) - last(a);
}, [from, to]);

// Frame gaps while the wheel scrolls the page down and back up.
async function scrollFrames(page) {
  await page.evaluate(() => {
    window.scrollTo(0, 0);
    const frames = window.__bench.frames = [];
    let last = performance.now();
    const tick = (t) => {
      frames.push(t - last);
      last = t;
      if (window.__bench.frames === frames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.mouse.move(300, 400);
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  for (const sign of [1, -1]) {
    for (let y = 0; y < height; y += 120) {
      await page.mouse.wheel(0, sign * 120);
      await page.waitForTimeout(16);
    }
  }
  const frames = await page.evaluate(() => {
    const f = window.__bench.frames.slice(2);
    window.__bench.frames = null;
    return f;
  });
  frames.sort((a, b) => a - b);
  return { worst: frames.at(-1), p95: frames[Math.floor(frames.length * 0.95)], count: frames.length };
}

async function main() {
  const args = parseArgs(process.argv, ['host']);
  const n = Number(args.folders || 10000);
  const slowdown = Number(args['cpu-slowdown'] || 1);
  const state = makeState(n);
  // A Save of 100,000 folders sends 7 MB, over the default --max-body.
  const host = await startHost(args.host, state, {}, ['--max-body', String(64 << 20),
                                                      ...(args.web ? ['--web', args.web] : [])]);
  const browser = await launchBrowser(chromium);
  const table = [];
  const row = (what, ms, target) => table.push([what, ms, target]);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(recorder);
    page.setDefaultTimeout(300000);
    if (slowdown > 1) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    }
    await page.goto(`http://127.0.0.1:${host.port}/#token=${host.token}`);
    await page.locator('#status', { hasText: 'Loaded' }).waitFor();
    await settle(page);
    row('list shown after navigation', Math.round(await page.evaluate(() =>
      performance.getEntriesByName('loaded')[0].startTime)), '≤ 1500');

    const box = (i, type) => page.getByLabel(type + ' in ' + folderPath(i), { exact: true });
    row('tick a type', await timed(page, () => box(10, 'music').click()), '≤ 100');
    row('untick it', await timed(page, () => box(10, 'music').click()), '≤ 100');
    row('remove a folder', await timed(page, () =>
      page.getByRole('button', { name: 'Remove ' + folderPath(15), exact: true }).click()), '≤ 100');
    const input = page.getByLabel('Folder path', { exact: true });
    await input.click();
    const typing = await timed(page, () => input.pressSequentially('/photo/new folder', { delay: 30 }));
    row('type a path (slowest key)', typing, '≤ 100');
    row('add it (Enter)', await timed(page, () => input.press('Enter')), '≤ 100');
    await page.getByLabel('photo in /photo/new folder', { exact: true }).waitFor();
    row('tick the new folder', await timed(page, () =>
      page.getByLabel('photo in /photo/new folder', { exact: true }).click()), '≤ 100');
    // A problem shown by Save, then cleared by a tick.
    await input.fill('/music/no types');
    await input.press('Enter');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.locator('#save-error', { hasText: 'Not saved' }).waitFor();
    row('tick that clears a problem', await timed(page, () =>
      page.getByLabel('music in /music/no types', { exact: true }).click()), '≤ 100');
    if (await page.locator('#filter').count()) {
      const filter = page.locator('#filter');
      await filter.click();
      row('type in the filter (slowest key)', await timed(page, () =>
        filter.pressSequentially('album 0777', { delay: 30 })), '≤ 100');
      row('clear the filter', await timed(page, () => filter.press('Control+a').then(() =>
        filter.press('Backspace'))), '≤ 100');
      await page.evaluate(() => window.scrollTo(0, 0));
      row('next page of folders', await timed(page, () =>
        page.getByRole('button', { name: 'Next folders' }).click()), '≤ 100');
    }

    const from = await now(page);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.locator('#status', { hasText: /^Saved/ }).waitFor();
    await settle(page);
    const total = await measure(page, 'save-clicked', 'saved');
    const set = await measure(page, 'set-sent', 'set-done');
    const click = await slowest(page, from);
    const before = await page.evaluate(() => {
      const at = (name) => performance.getEntriesByName(name).at(-1).startTime;
      const [a, b] = [at('save-clicked'), at('set-sent')];
      return Math.max(0, ...window.__bench.tasks.filter((t) => t.start >= a - 1 && t.start < b)
        .map((t) => t.duration));
    });
    row('Save\'s click (to next paint)', ms(click.worst, 16), '≤ 200');
    row('  longest task before the request', ms(before, 50), '');
    row('Save to "Saved"', Math.round(total), '');
    row('  of which the server\'s set', Math.round(set), '');
    row('  the page\'s own part', Math.round(total - set), '≤ 500');

    // A conflict: the list changed behind the page; Save, then Reload.
    await page.locator('#filter').fill('album 00012');
    await page.getByLabel('music in ' + folderPath(12), { exact: true }).click();
    await fetch(`http://127.0.0.1:${host.port}/webapi`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + host.token },
      body: JSON.stringify({ api: 'ZAVI.Core.MediaIndexing.IndexFolder', version: 1, method: 'get' }),
    });
    fs.appendFileSync(path.join(state, 'indexfolder.json'), ' ');  // an outside change
    row('Save that meets a conflict', await timed(page, async () => {
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByRole('button', { name: 'Reload the list' }).waitFor();
    }), '≤ 200');
    row('Reload after the conflict', await timed(page, async () => {
      await page.getByRole('button', { name: 'Reload the list' }).click();
      await page.locator('#status', { hasText: 'Reloaded the current list' }).waitFor();
    }), '≤ 200');

    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      const frames = await scrollFrames(page);
      row(`scroll at ${width} px: longest frame (p95; frames)`,
          `${Math.round(frames.worst)} (${Math.round(frames.p95)}; ${frames.count})`, '≤ 20');
    }
    await context.close();
  } finally {
    await browser.close();
    await stopHost(host);
    fs.rmSync(state, { recursive: true, force: true });
  }
  const w = Math.max(...table.map((r) => r[0].length));
  console.log(`settings page, ${n.toLocaleString('en-US')} stored folders` +
              (args.web ? ' (page from ' + args.web + ')' : '') + ', headless chromium' +
              (slowdown > 1 ? `, CPU slowed ${slowdown}×` : ''));
  console.log('what'.padEnd(w) + '  ms (longest task)'.padStart(20) + '  target ms');
  for (const [what, figure, target] of table) {
    console.log(what.padEnd(w) + String(figure).padStart(20) + '  ' + target);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
