// The settings page where edits, names and outcomes are easiest to lose, in
// Debian's chromium against `webapi-host serve`: a token that changes under
// unsaved edits, a list over the server's --max-body, the user's own changes
// after a conflict, names that would turn the page's sentences round, the
// outcome of a Save or Restore with the list scrolled down, folders the
// media sync cannot hand on, the keyboard's ways to the actions and into
// Browse, a folder of 3,334 subfolders, and a host without its optional
// modules. axe checks each new state, light and dark.
//
//   node page_edits_test.mjs --host PATH/webapi-host --out DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { expectAccessible } from './accessibility.mjs';
import {
  SYNC_API, launchBrowser, parseArgs, playwrightChromium, startHost, stopHost,
} from './harness.mjs';
import {
  api, expectText, focused, history, inViewport, openPage, row, rows, stored, writeConf,
} from './page_helpers.mjs';

const chromium = await playwrightChromium();

const MANY = 3334;  // subfolders of photo/many
const RLO = '\u202E';
const odd = 'x' + RLO + 'evil\u202Cgpj.exe';  // a name on disk that turns text round

function makeState() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-page-edits-'));
  const photo = path.join(dir, 'volume', 'photo');
  for (const folder of ['2024', 'sp ', odd]) fs.mkdirSync(path.join(photo, folder), { recursive: true });
  for (let i = 0; i < MANY; ++i) {
    fs.mkdirSync(path.join(photo, 'many', 'album ' + String(i).padStart(4, '0')), { recursive: true });
  }
  fs.mkdirSync(path.join(dir, 'volume', 'music'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'shares.json'), JSON.stringify({
    photo: { path: photo }, music: { path: path.join(dir, 'volume', 'music') },
  }));
  return dir;
}

// Script errors and refused resources fail the test.
const problems = [];
async function newPage(browser, viewport = { width: 1100, height: 800 }) {
  const page = await (await browser.newContext({ viewport })).newPage();
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) {
      problems.push('console: ' + m.text());
    }
  });
  return page;
}

const f = (i) => '/photo/2024/f' + String(i).padStart(3, '0');
const hundred = () => Array.from({ length: 100 }, (_, i) => stored(f(i), ['photo']));

async function addTyped(page, p) {
  await page.getByLabel('Folder path').fill(p);
  await page.getByRole('button', { name: 'Add folder' }).click();
}

// Characters that show nothing or steer the text, anywhere in the page's
// text (names show them as escapes).
const hiddenInText = (page) => page.evaluate(() => {
  const found = [];
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walk.nextNode(); node; node = walk.nextNode()) {
    if (/[\p{Cf}\u0000-\u0009\u000B-\u001F\u007F]/u.test(node.data)) found.push(JSON.stringify(node.data));
  }
  return found;
});

// True when, in the rendered line of `selector`, `first` stands left of
// `second` (each the first text node holding it): the sentence reads on.
const readsOn = (page, selector, first, second) => page.evaluate(([sel, a, b]) => {
  const x = (word) => {
    const walk = document.createTreeWalker(document.querySelector(sel), NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      const at = node.data.indexOf(word);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + word.length);
      return range.getBoundingClientRect().left;
    }
    return NaN;
  };
  return x(a) < x(b);
}, [selector, first, second]);

// 1. The token changes while there are edits: Save says so, the new token
// is entered, the edits stay and Save stores them.
async function tokenSteps(browser, args, state, hostRef) {
  writeConf(state, hundred());
  const page = await newPage(browser);
  await openPage(page, hostRef.host, 'Loaded 100 folders.');
  await page.getByLabel('music in ' + f(3)).check();
  await page.getByRole('button', { name: 'Remove ' + f(7) }).click();
  await addTyped(page, '/photo/2024/new');
  await page.getByLabel('video in /photo/2024/new').check();
  // The server starts again with a new token, on the same port.
  const port = hostRef.host.port;
  await stopHost(hostRef.host);
  fs.rmSync(path.join(state, 'webapi.token'));
  hostRef.host = await startHost(args.host, state, {}, [], port);
  assert.notEqual(hostRef.host.token, undefined);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#error'), '(error 107)');
  await page.getByRole('textbox', { name: 'Access token' }).fill(hostRef.host.token);
  await page.keyboard.press('Enter');
  await expectText(page.locator('#status'), 'Your changes are kept: Save stores them.');
  await expectText(row(page, '/photo/2024/new'), 'Not saved yet');
  await expectText(page.locator('#dirty'), '1 added, 1 removed, 1 with other media types');
  assert.equal(await focused(page), 'button#save:Save');
  await expectAccessible(page, 'a new token under edits');
  await page.keyboard.press('Enter');
  await expectText(page.locator('#status'), 'Saved as version ');
  const saved = (await api(hostRef.host, 'get')).folders;
  assert.deepEqual(saved.find((e) => e.path === f(3)).types, ['photo', 'music']);
  assert.deepEqual(saved.find((e) => e.path === '/photo/2024/new').types, ['video']);
  assert.equal(saved.some((e) => e.path === f(7)), false);
  assert.equal(saved.length, 100);
  await page.context().close();
}

// 2. A list over --max-body: the server's own message, in the page's words.
async function tooLargeSteps(browser, args, state) {
  writeConf(state, hundred());
  const host = await startHost(args.host, state, {}, ['--max-body', '2048']);
  try {
    const res = await fetch(`http://127.0.0.1:${host.port}/webapi`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + host.token },
      body: JSON.stringify({ api: 'ZAVI.Core.MediaIndexing.IndexFolder', version: 1, method: 'set',
                             params: { folders: hundred() } }),
    });
    assert.equal(res.status, 413);
    const said = (await res.json()).error;
    assert.equal(said.code, 108);
    assert.match(said.message, /--max-body/, 'the 413 names the flag');
    const page = await newPage(browser);
    await openPage(page, host, 'Loaded 100 folders.');
    await page.getByLabel('music in ' + f(1)).check();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    const error = page.locator('#save-error');
    await expectText(error, 'too large for the server to take');
    await expectText(error, 'The server said: ' + said.message.replace(/\.$/, '') + '. (error 108)');
    await expectAccessible(page, 'a list too large to send');
    await page.context().close();
  } finally {
    await stopHost(host);
  }
}

// 3 and 5. Edits marked before Save, the conflict showing only them, and
// the outcome of a Save and a Restore beside the buttons at the bottom.
async function conflictSteps(browser, host, state, shot) {
  writeConf(state, hundred());
  const page = await newPage(browser, { width: 1100, height: 700 });
  await openPage(page, host, 'Loaded 100 folders.');
  await page.getByLabel('video in ' + f(2)).check();
  await page.getByRole('button', { name: 'Remove ' + f(4) }).click();
  await expectText(row(page, f(2)), 'Edited, not saved');
  assert.equal(await row(page, f(3)).filter({ hasText: 'Edited' }).count(), 0);
  await page.getByLabel('video in ' + f(1)).check();  // and back: not an edit
  await page.getByLabel('video in ' + f(1)).uncheck();
  assert.equal(await row(page, f(1)).filter({ hasText: 'Edited' }).count(), 0);
  await addTyped(page, '/photo/2024/added');
  await page.getByLabel('photo in /photo/2024/added').check();
  await expectText(page.locator('#dirty'),
                   'You have unsaved changes: 1 added, 1 removed, 1 with other media types');
  await expectAccessible(page, 'rows marked as edited');
  await api(host, 'set', { folders: hundred().map((e) => ({ path: e.path, types: ['music'] })) });
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByRole('button', { name: 'Reload the list' }).click();
  await expectText(page.locator('#status'), 'The changes you had made are shown below it.');
  assert.deepEqual(await page.locator('#unsaved-list h4').allTextContents(),
                   ['Added: 1 folder', 'Removed: 1 folder', 'Media types changed: 1 folder']);
  assert.deepEqual(await page.locator('#unsaved-list li').allTextContents(),
                   ['/photo/2024/added: photo', f(4), f(2) + ': photo → photo, video']);
  await shot(page, 'conflict-changes');
  await expectAccessible(page, 'the changes set aside');

  // Save with the list scrolled to its end: the outcome beside the button.
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await page.getByLabel('Show folders containing').fill('f02');
  await page.getByLabel('photo in ' + f(20)).check();
  await page.getByRole('button', { name: 'Save', exact: true }).scrollIntoViewIfNeeded();
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  const outcome = page.locator('#outcome');
  await expectText(outcome, 'Saved as version ');
  assert.ok(await inViewport(page, outcome), 'the outcome of Save is off screen');
  assert.ok(!(await inViewport(page, page.locator('#status'))), 'the test needs the status out of view');
  assert.equal(await page.locator('#status').getAttribute('aria-live'), 'polite');
  assert.equal((await page.locator('#status').textContent()).trim(), (await outcome.textContent()).trim());
  await expectAccessible(page, 'the outcome of a Save');
  // The same for a Restore.
  const before = (await history(host, 'list', { limit: 2 })).versions[1].id;
  await page.getByRole('button', { name: 'History…' }).click();
  await page.getByRole('button', { name: 'Version ' + before, exact: true }).click();
  await page.getByRole('button', { name: 'Restore this version' }).click();
  await page.getByRole('button', { name: 'Restore version ' + before, exact: true }).click();
  await expectText(outcome, 'Restored version ' + before + ' as version ');
  assert.ok(await inViewport(page, outcome), 'the outcome of Restore is off screen');
  await page.context().close();
}

// 4. Names that turn text round, and characters that show nothing.
async function nameSteps(browser, host, state, shot) {
  writeConf(state, [stored('/photo/2024', ['photo']), stored('/photo/' + odd, ['photo']),
                    stored('/photo/a\tb\u200Fc', ['music'])]);
  const page = await newPage(browser);
  await openPage(page, host, 'Loaded 3 folders.');
  await addTyped(page, '/odd/' + RLO);
  await expectText(page.locator('#status'), 'Added /odd/\\u202E. Choose its media types, then save.');
  assert.ok(await readsOn(page, '#status', 'Choose', 'save'), 'the status line reads backwards');
  assert.ok(await readsOn(page, '#status', 'Added', 'Choose'), 'the status line reads backwards');
  assert.equal(await page.locator('#status bdi').count(), 1);
  await expectText(row(page, '/photo/x\\u202Eevil\\u202Cgpj.exe'), 'On disk');
  await row(page, '/photo/a\\tb\\u200Fc').waitFor();
  assert.equal(await page.locator('#folders tbody code').first()
    .evaluate((el) => getComputedStyle(el).unicodeBidi), 'isolate');
  // Checked before Save: the row's message names it apart from its words.
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  const problem = row(page, '/odd/\\u202E').locator('.row-problem');
  await expectText(problem, 'Row 4, /odd/\\u202E: there is no share "odd"');
  assert.ok(await readsOn(page, '#folders tbody tr:last-child .row-problem', 'there', 'share'));
  // In the Browse dialog, the name on disk.
  await page.getByRole('button', { name: 'Browse…' }).click();
  await page.getByRole('button', { name: 'Open photo' }).click();
  await page.getByRole('button', { name: 'Open x\\u202Eevil\\u202Cgpj.exe', exact: true }).click();
  await expectText(page.locator('#browse-crumbs'), 'x\\u202Eevil\\u202Cgpj.exe');
  assert.deepEqual(await hiddenInText(page), []);
  await shot(page, 'names-browse');
  await expectAccessible(page, 'Browse with an odd name');
  await page.keyboard.press('Escape');
  assert.deepEqual(await hiddenInText(page), []);
  await shot(page, 'names');
  await expectAccessible(page, 'odd names');
  await page.context().close();
}

// 6. Folders the media sync cannot hand on: flagged when added, with the
// sync's own reason, beside Save too; saving them is still allowed.
async function syncSteps(browser, host, state) {
  writeConf(state, [stored('/photo/2024', ['photo'])]);
  const page = await newPage(browser);
  await openPage(page, host, 'Loaded 1 folder.');
  const long = '/photo/' + Array.from({ length: 5 }, (_, i) => String(i).repeat(220)).join('/');
  const cases = ['/photo/tab\there', long];
  const asked = await api(host, 'check', { folders: cases.map((p) => ({ path: p, types: ['photo'] })) }, SYNC_API);
  assert.deepEqual(asked.problems.map((p) => p.index), [0, 1]);
  for (const [i, p] of cases.entries()) {
    await addTyped(page, p);
    await page.getByLabel('photo in ' + p.replace(/\t/g, '\\t')).check();
    await expectText(row(page, p.replace(/\t/g, '\\t')),
                     'The media server cannot index it: ' + asked.problems[i].message);
  }
  // Picked in Browse: a name ending in a space, which MiniDLNA strips.
  await page.getByRole('button', { name: 'Browse…' }).click();
  await page.getByRole('button', { name: 'Open photo' }).click();
  await page.getByRole('button', { name: 'Open sp ', exact: true }).click();
  await page.getByRole('button', { name: 'Add /photo/sp ', exact: true }).click();
  await expectText(row(page, '/photo/sp '), 'ends in white space');
  await expectText(page.locator('#sync-notice'), 'The media server cannot index 3 of the folders added');
  await expectAccessible(page, 'folders the media server cannot index');
  await page.getByLabel('music in /photo/sp ').check();
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#status'), 'Saved as version ');
  await page.context().close();
}

// 7 and 9. The skip link; Browse opening in its list; a folder of 3,334
// subfolders with its counts as the page writes numbers, and its filter.
async function keyboardSteps(browser, host, state, shot) {
  writeConf(state, hundred());
  const page = await newPage(browser);
  await openPage(page, host, 'Loaded 100 folders.');
  // The first Tab of a page just opened.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), "a#skip-to-actions:Skip to Save and the\n    list's other actions");
  assert.ok(await inViewport(page, page.locator('#skip-to-actions')), 'the skip link is not shown');
  await expectAccessible(page, 'the skip link');
  await page.keyboard.press('Enter');
  assert.equal(await focused(page), 'button#save:Save');
  assert.ok(await inViewport(page, page.locator('#save')));
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'button#reload:Discard changes and reload');

  await page.getByRole('button', { name: 'Browse…' }).click();
  await expectText(page.locator('#browse-status'), 'Choose a share.');
  assert.equal(await focused(page), 'button:music');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), 'button:photo');
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: 'Open many' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–200 of 3,334.');
  const filter = page.getByLabel('Show subfolders containing');
  await filter.fill('album 33');
  await expectText(page.locator('#browse-status'),
                   'Folders 1–34 of 34 containing “album 33” (3,334 in all).');
  const names = await page.locator('#browse-list button').allTextContents();
  assert.equal(names.length, 34);
  assert.equal(names.at(-1), 'album 3333');
  await shot(page, 'browse-filter');
  await expectAccessible(page, 'Browse, filtered');
  await filter.fill('album 0');
  await expectText(page.locator('#browse-status'), 'Folders 1–200 of 1,000 containing “album 0”');
  await page.getByRole('button', { name: 'Next page' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 201–400 of 1,000 containing “album 0”');
  await filter.fill('');
  await expectText(page.locator('#browse-status'), 'Folders 1–200 of 3,334.');
  await page.getByRole('button', { name: 'Open album 0002' }).click();
  await page.getByRole('button', { name: 'Add /photo/many/album 0002' }).click();
  await expectText(row(page, '/photo/many/album 0002'), 'Not saved yet');
  await page.context().close();
}

// Without the optional modules: no Browse…, no History…, no word of the
// media sync.
async function bareSteps(browser, args, state) {
  writeConf(state, [stored('/photo/2024', ['photo'])]);
  const module = path.join(path.dirname(args.host), 'mediaindexing-indexfolder.so');
  const host = await startHost(args.host, state, {}, ['--module', module]);
  try {
    const page = await newPage(browser);
    await openPage(page, host, 'Loaded 1 folder.');
    assert.equal(await page.getByRole('button', { name: 'History…' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Browse…' }).count(), 0);
    await addTyped(page, '/photo/tab\there');
    await page.getByLabel('photo in /photo/tab\\there').check();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#status'), 'Saved');
    assert.equal(await page.locator('#sync-notice').isHidden(), true);
    assert.equal(await row(page, '/photo/tab\\there').filter({ hasText: 'media server' }).count(), 0);
    assert.equal(await rows(page).count(), 2);
    await expectAccessible(page, 'a host without the optional modules');
    await page.context().close();
  } finally {
    await stopHost(host);
  }
}

async function main() {
  const args = parseArgs(process.argv, ['host', 'out']);
  fs.mkdirSync(args.out, { recursive: true });
  const shot = (page, name) => page.screenshot({ path: path.join(args.out, name + '.png'), fullPage: true });
  const state = makeState();
  const hostRef = { host: await startHost(args.host, state) };
  const browser = await launchBrowser(chromium);
  try {
    await tokenSteps(browser, args, state, hostRef);
    const host = hostRef.host;
    await tooLargeSteps(browser, args, state);
    await conflictSteps(browser, host, state, shot);
    await nameSteps(browser, host, state, shot);
    await syncSteps(browser, host, state);
    await keyboardSteps(browser, host, state, shot);
    await bareSteps(browser, args, state);
    assert.deepEqual(problems, []);
    console.log('page edits test: all steps passed; screenshots in ' + args.out);
  } finally {
    await browser.close();
    await stopHost(hostRef.host);
    fs.rmSync(state, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
