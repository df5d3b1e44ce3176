// The settings page in a real browser: Debian's chromium, driven by
// playwright-core, against `webapi-host serve` on a free loopback port with
// a temporary state directory with shares to browse. Screenshots go to
// --out. Exits 77 (skipped) when playwright-core is not installed.
//
//   node browser_test.mjs --host PATH/webapi-host --shim PATH/write_fault_shim.so
//                         --out DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { expectAccessible } from './accessibility.mjs';
import {
  apiReply, launchBrowser, parseArgs, playwrightChromium, startHost, stopHost,
} from './harness.mjs';
import {
  api, expectText, focusInside, focused, history, inViewport, openPage, refuseSets, row, rows,
  stored, writeConf,
} from './page_helpers.mjs';

const chromium = await playwrightChromium();

// Names of 255 bytes (the most ext4 takes), and a path of 4,100 bytes.
const LONG_NAME = 'ä'.repeat(100) + 'n'.repeat(55);
const LONG_PATH = '/photo/' + 'p'.repeat(4093);

// Folders in photo/big, for the browser's pages.
const BIG = 450;

// A state directory with shares "photo" (two listed folders on disk, one
// missing, more to browse) and "music".
function makeState() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-browser-'));
  const share = path.join(dir, 'volume', 'photo');
  const music = path.join(dir, 'volume', 'music');
  for (const folder of ['2024', 'old', 'trips/2023 summer', 'trips/café', '.thumbs']) {
    fs.mkdirSync(path.join(share, folder), { recursive: true });
  }
  for (let i = 0; i < BIG; ++i) {
    fs.mkdirSync(path.join(share, 'big', 'album ' + String(i).padStart(3, '0')), { recursive: true });
  }
  fs.mkdirSync(path.join(music, 'jazz'), { recursive: true });
  fs.mkdirSync(path.join(music, 'back\\slash'), { recursive: true });
  fs.mkdirSync(path.join(music, LONG_NAME, LONG_NAME), { recursive: true });
  fs.symlinkSync('/etc', path.join(share, 'outside'));
  fs.writeFileSync(path.join(dir, 'shares.json'), JSON.stringify({
    photo: { path: share }, music: { path: music },
  }));
  fs.writeFileSync(path.join(dir, 'indexfolder.json'), JSON.stringify([
    { path: '/photo/2024', photo: true, music: false, video: false, default: false },
    { path: '/photo/gone', photo: false, music: false, video: true, default: false },
    { path: '/photo/old', photo: true, music: false, video: false, default: true },
  ]));
  return dir;
}

// Fails unless every Remove button lies within the viewport's width, and
// the page does not scroll sideways.
async function expectRemoveButtonsOnScreen(page) {
  const width = page.viewportSize().width;
  const boxes = await page.locator('#folders button.remove').evaluateAll((buttons) =>
    buttons.map((b) => { const r = b.getBoundingClientRect(); return [r.left, r.right, r.width]; }));
  assert.ok(boxes.length > 0, 'no Remove buttons');
  for (const [left, right, w] of boxes) {
    assert.ok(left >= 0 && right <= width && w > 0, `Remove at ${left}..${right} of ${width}px`);
  }
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, 'page scrolls sideways by ' + overflow + 'px');
}

// Fails unless the parts `selector` of dialog `id` (by default the Browse
// dialog's breadcrumbs and Add button) lie within it and it does not
// scroll sideways.
async function expectInsideDialog(page, what, id = 'browse',
                                  selector = '#browse-crumbs li, #browse-choose') {
  const wrong = await page.evaluate(([id, selector]) => {
    const dialog = document.getElementById(id);
    const box = dialog.getBoundingClientRect();
    const found = [];
    if (dialog.scrollWidth > dialog.clientWidth) {
      found.push('it scrolls sideways by ' + (dialog.scrollWidth - dialog.clientWidth) + 'px');
    }
    for (const el of dialog.querySelectorAll(selector)) {
      const r = el.getBoundingClientRect();
      if (r.left < box.left || r.right > box.right) {
        found.push(el.textContent.slice(0, 20) + ' at ' + r.left + '..' + r.right +
                   ' of ' + box.left + '..' + box.right);
      }
    }
    return found;
  }, [id, selector]);
  assert.deepEqual(wrong, [], what);
}

// Fails when the page scrolls sideways.
async function expectNoSideScroll(page, what) {
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, what + ': the page scrolls sideways by ' + overflow + 'px');
}

// for byte as it was) and that `row` carries a message with `text`.
async function expectSaveStopped(page, state, rowPath, text) {
  const before = fs.readFileSync(path.join(state, 'indexfolder.json'));
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#save-error'), 'Not saved');
  const message = row(page, rowPath).locator('.row-problem');
  await expectText(message, text);
  assert.ok(await inViewport(page, message), 'the message for ' + rowPath + ' is off screen');
  assert.deepEqual(fs.readFileSync(path.join(state, 'indexfolder.json')), before);
  return (await message.textContent()).trim();
}

// The folder browser, the checks before Save, the Default notice, Discard,
// refused saves, and the phone and dark layouts.
async function browsingSteps(browser, host, state, watch, shot) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  watch(page);

  // 9. Browse with the keyboard: shares, breadcrumbs, pages, marks, add.
  writeConf(state, [stored('/photo/2024', ['photo']), stored('/music', ['music'], { default: true })]);
  await openPage(page, host, 'Loaded 2 folders.');
  // Nothing edited yet: no notice about saving.
  assert.equal(await page.locator('#default-notice').isHidden(), true);
  await page.getByRole('button', { name: 'Browse…' }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.locator('#browse');
  await dialog.waitFor();
  await expectText(page.locator('#browse-status'), 'Choose a share.');
  assert.deepEqual(await page.locator('#browse-list button').allTextContents(), ['music', 'photo']);
  await expectText(page.locator('#browse-list li', { hasText: 'music' }), 'In the list');
  await expectAccessible(page, 'Browse at the shares');
  // The keyboard stays in the dialog, both ways round.
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
    assert.ok(await focusInside(page, '#browse'), 'focus left the dialog: ' + await focused(page));
  }
  await page.getByRole('button', { name: 'Open photo' }).focus();
  await page.keyboard.press('Enter');
  await expectText(page.locator('#browse-status'), 'Folders 1–4 of 4.');
  // Hidden folders and links out of the share are not offered.
  assert.deepEqual(await page.locator('#browse-list button').allTextContents(),
                   ['2024', 'big', 'old', 'trips']);
  await expectText(page.locator('#browse-list li', { hasText: '2024' }), 'In the list');
  await shot(page, '9-browse-dialog');
  await expectAccessible(page, 'Browse in a share');
  // Arrow keys, Home and End move through the folders.
  const keyTo = async (key, name) => {
    await page.keyboard.press(key);
    assert.equal(await focused(page), 'button:' + name, 'after ' + key);
  };
  await page.getByRole('button', { name: 'Open 2024' }).focus();
  await keyTo('ArrowDown', 'big');
  await keyTo('ArrowDown', 'old');
  await keyTo('End', 'trips');
  await keyTo('ArrowDown', 'trips');
  await keyTo('ArrowUp', 'old');
  await keyTo('Home', '2024');
  await keyTo('ArrowUp', '2024');
  assert.equal(await page.getByRole('button', { name: 'Already in the list' }).count(), 0);
  await page.getByRole('button', { name: 'Open big' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–200 of ' + BIG + '.');
  assert.equal(await page.locator('#browse-list li').count(), 200);
  assert.equal(await page.locator('#browse-list button').first().textContent(), 'album 000');
  await page.getByRole('button', { name: 'Next page' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 201–400 of ' + BIG + '.');
  assert.equal(await page.locator('#browse-list button').first().textContent(), 'album 200');
  await page.getByRole('button', { name: 'Next page' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 401–450 of ' + BIG + '.');
  assert.equal(await page.getByRole('button', { name: 'Next page' }).isDisabled(), true);
  await page.getByRole('button', { name: 'Previous page' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 201–400');
  // Back up by the breadcrumbs, then down into trips.
  await page.locator('#browse-crumbs').getByRole('button', { name: 'photo' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–4 of 4.');
  await page.getByRole('button', { name: 'Open trips' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–2 of 2.');
  assert.deepEqual(await page.locator('#browse-crumbs li').allTextContents(), ['Shares', 'photo', 'trips']);
  await page.getByRole('button', { name: 'Open 2023 summer' }).click();
  await expectText(page.locator('#browse-status'), 'No folders inside.');
  // No folder to open: the keyboard is on Add.
  assert.equal(await focused(page), 'button#browse-choose:Add /photo/trips/2023 summer');
  await page.locator('#browse-crumbs').getByRole('button', { name: 'trips' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–2 of 2.');
  await page.getByRole('button', { name: 'Open 2023 summer' }).click();
  await expectText(page.locator('#browse-status'), 'No folders inside.');
  await page.locator('#browse-crumbs').getByRole('button', { name: 'trips' }).click();
  await expectText(page.locator('#browse-list'), 'café');
  await page.getByRole('button', { name: 'Open 2023 summer' }).click();
  await page.getByRole('button', { name: 'Add /photo/trips/2023 summer' }).click();
  assert.equal(await dialog.isVisible(), false);
  await expectText(row(page, '/photo/trips/2023 summer'), 'Not saved yet');
  assert.equal(await focused(page), 'input:');  // its first type, ready to tick
  await page.keyboard.press('Space');
  assert.equal(await page.getByLabel('photo in /photo/trips/2023 summer').isChecked(), true);

  // 10. Escape closes the dialog and gives the keyboard back; a typed path
  // opens it there, and a folder listed already cannot be added twice.
  await page.getByLabel('Folder path').fill('/photo/trips');
  await page.getByRole('button', { name: 'Browse…' }).click();
  await expectText(page.locator('#browse-status'), 'Folders 1–2 of 2.');
  await expectText(page.locator('#browse-list li', { hasText: '2023 summer' }), 'In the list');
  await page.getByRole('button', { name: 'Open 2023 summer' }).click();
  await page.getByRole('button', { name: 'Already in the list' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Already in the list' }).isDisabled(), true);
  await page.keyboard.press('Escape');
  assert.equal(await dialog.isVisible(), false);
  assert.equal(await focused(page), 'button#browse-open:Browse…');
  await page.getByLabel('Folder path').fill('/photo/outside');
  await page.getByRole('button', { name: 'Browse…' }).click();
  await expectText(page.locator('#browse-error'), 'leaves share "photo"');
  await expectText(page.locator('#browse-status'), 'Choose a share.');
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.getByLabel('Folder path').fill('');

  // 11. The Default notice, then Save: stored, marks gone, as the notice said.
  await expectText(page.locator('#default-notice'), 'Saving removes the Default mark from the folder /music');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#status'), 'Saved as version ');
  assert.deepEqual((await api(host, 'get')).folders, [
    { path: '/photo/2024', types: ['photo'], default: false, exist: true },
    { path: '/music', types: ['music'], default: false, exist: true },
    { path: '/photo/trips/2023 summer', types: ['photo'], default: false, exist: true },
  ]);
  assert.equal(await page.locator('#default-notice').isHidden(), true);

  // 12. Each check before Save names its row; nothing is sent.
  const typed = async (p) => {
    await page.getByLabel('Folder path').fill(p);
    await page.getByRole('button', { name: 'Add folder' }).click();
  };
  await typed('/fotos/2024');
  await page.getByLabel('photo in /fotos/2024').check();
  let text = await expectSaveStopped(page, state, '/fotos/2024', 'there is no share "fotos"');
  assert.match(text, /^Row 4, \/fotos\/2024: /);
  await page.getByRole('button', { name: 'Remove /fotos/2024' }).click();
  await typed('/photo/trips/../2024');
  await page.getByLabel('photo in /photo/trips/../2024').check();
  text = await expectSaveStopped(page, state, '/photo/trips/../2024', 'contains ".."');
  assert.match(text, /^Row 4, /);
  await page.getByRole('button', { name: 'Remove /photo/trips/../2024' }).click();
  await typed('/photo/old');
  text = await expectSaveStopped(page, state, '/photo/old', 'has no media type');
  assert.match(text, /^Row 4, \/photo\/old: /);
  // Fixed in place: the message goes at once, and the save goes through.
  await page.getByLabel('video in /photo/old').focus();
  await page.keyboard.press('Space');
  assert.equal(await row(page, '/photo/old').locator('.row-problem').count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
               'video in /photo/old');  // the keyboard stays where it was
  // A folder listed already, in another spelling: refused when added...
  await typed('photo//2024/');
  await expectText(page.locator('#add-error'), 'is listed already (row 1)');
  // ...and caught before Save when the list came that way.
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#status'), 'Saved as version ');
  writeConf(state, [stored('/photo/2024', ['photo']), stored('/photo/old', ['photo']),
                    stored('photo/./2024/', ['video'])]);
  await openPage(page, host, 'Loaded 3 folders.');
  text = await expectSaveStopped(page, state, 'photo/./2024/', 'same folder as row 1 (/photo/2024)');
  assert.match(text, /^Row 3, photo\/\.\/2024\/: /);
  await shot(page, '10-check-failed');

  // 13. Discard asks first when there are edits, and Escape keeps them.
  await page.getByRole('button', { name: 'Remove photo/./2024/' }).click();
  await page.getByRole('button', { name: 'Discard changes and reload' }).click();
  await page.getByRole('heading', { name: 'Discard your changes?' }).waitFor();
  assert.equal(await focused(page), 'button#confirm-no:Keep editing');
  await expectAccessible(page, 'the discard question');
  await page.keyboard.press('Escape');
  assert.equal(await rows(page).count(), 2);
  assert.equal(await focused(page), 'button#reload:Discard changes and reload');
  await page.getByRole('button', { name: 'Discard changes and reload' }).click();
  await page.getByRole('button', { name: 'Keep editing' }).click();
  assert.equal(await rows(page).count(), 2);
  await page.getByRole('button', { name: 'Discard changes and reload' }).click();
  await page.getByRole('button', { name: 'Discard changes', exact: true }).click();
  await expectText(page.locator('#status'), 'Your changes were discarded.');
  assert.equal(await rows(page).count(), 3);
  assert.equal(await focused(page), 'button#reload:Discard changes and reload');
  // Nothing to lose: no question.
  await page.getByRole('button', { name: 'Discard changes and reload' }).click();
  await expectText(page.locator('#status'), 'Your changes were discarded.');
  assert.equal(await page.locator('#confirm').isVisible(), false);

  // 14. A refused save: the server's reason beside the row it names,
  // scrolled into view, wide and narrow. The reply is given here as the
  // server words a refusal of one entry.
  const many = [];
  const f = (i) => '/photo/2024/f' + String(i).padStart(3, '0');
  for (let i = 0; i < 120; ++i) many.push(stored(f(i), ['photo']));
  writeConf(state, many);
  await openPage(page, host, 'Loaded 120 folders.');
  // 25 at a time, and a filter.
  await expectText(page.locator('#summary'), 'Folders 1–25 of 120.');
  assert.equal(await rows(page).count(), 25);
  await page.getByRole('button', { name: 'Next folders' }).click();
  await expectText(page.locator('#summary'), 'Folders 26–50 of 120.');
  assert.equal(await rows(page).first().locator('code').textContent(), f(25));
  await page.getByLabel('Show folders containing').fill('F11');
  await expectText(page.locator('#summary'), 'Folders 1–10 of 10 containing “F11” (120 in all).');
  assert.deepEqual(await rows(page).locator('code').allTextContents(),
                   [110, 111, 112, 113, 114, 115, 116, 117, 118, 119].map(f));
  await page.getByLabel('Show folders containing').fill('nothing like it');
  await expectText(page.locator('#summary'), 'No folder containing “nothing like it” (120 in all).');
  assert.equal(await rows(page).count(), 0);
  await page.getByLabel('Show folders containing').fill('');
  await expectText(page.locator('#summary'), 'Folders 1–25 of 120.');
  await refuseSets(page, { code: 2800, message: 'entry 24: "fotos" is not a media type', entry: 24 });
  for (const width of [1100, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    const message = row(page, f(24)).locator('.row-problem');
    await expectText(message, 'Row 25, /photo/2024/f024: not saved: "fotos" is not a media type (error 2800).');
    assert.ok(await inViewport(page, message), 'refusal off screen at ' + width + 'px');
    await expectText(page.locator('#save-error'), 'the server refused row 25');
    await shot(page, '11-refused-' + width);
  }
  await expectAccessible(page, 'a refusal');
  // A row the filter hides, on a later page: the filter goes, its page shows.
  await page.getByLabel('Show folders containing').fill('f00');
  await refuseSets(page, { code: 2800, message: 'entry 115: "fotos" is not a media type', entry: 115 });
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  const late = row(page, f(115)).locator('.row-problem');
  await expectText(late, 'Row 116, ' + f(115) + ': not saved');
  assert.ok(await inViewport(page, late), 'refusal of row 116 off screen');
  assert.equal(await page.getByLabel('Show folders containing').inputValue(), '');
  await expectText(page.locator('#summary'), 'Folders 101–120 of 120.');
  // A refusal that names a path of 4,100 bytes wraps in the page.
  await refuseSets(page, { code: 2800, message: 'entry 3: ' + LONG_PATH + ' is too long', entry: 3 });
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(row(page, f(3)).locator('.row-problem'), 'is too long');
    await expectNoSideScroll(page, 'a 4,100-byte path at ' + width + 'px');
  }
  await page.setViewportSize({ width: 1100, height: 800 });
  // Without an entry the reason stands by the Save button.
  await refuseSets(page, { code: 2800, message: 'the configuration is locked by another writer' });
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#save-error'), 'the configuration is locked by another writer. (error 2800)');
  assert.ok(await inViewport(page, page.locator('#save-error')), 'save error off screen');
  await page.unroute('**/webapi');
  await page.setViewportSize({ width: 1100, height: 800 });

  // 15. The same refusal from the real store: an entry with a boolean
  // member that is no media type.
  writeConf(state, [stored('/photo/2024', ['photo']), stored('/photo/old', ['photo'], { fotos: true })]);
  await openPage(page, host, 'Loaded 2 folders.');
  const probe = await apiReply(host, 'set', { folders: (await api(host, 'get')).folders });
  assert.equal(probe.ok, false);
  assert.equal(probe.error.code, 2800);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  assert.equal(probe.error.entry, 1);
  assert.match(probe.error.message, /^entry 1: /);
  await expectText(row(page, '/photo/old').locator('.row-problem'), 'Row 2, /photo/old: not saved:');
  await expectText(row(page, '/photo/old').locator('.row-problem'), 'fotos');
  assert.ok(await inViewport(page, row(page, '/photo/old').locator('.row-problem')));

  // 17. A 255-byte name: nothing wider than the page, before and after a
  // save, in the table and in the Browse dialog (its breadcrumbs and Add).
  const longPath = '/music/' + LONG_NAME;
  writeConf(state, [stored(longPath, ['music']), stored('/photo/2024', ['photo'])]);
  await openPage(page, host, 'Loaded 2 folders.');
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await expectRemoveButtonsOnScreen(page);
  }
  await page.getByLabel('photo in ' + longPath).check();
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#status'), 'Saved as version ');
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await expectRemoveButtonsOnScreen(page);
    const box = await page.getByLabel('photo in ' + longPath).boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= width, 'checkbox off screen at ' + width + 'px');
  }
  await page.getByRole('button', { name: 'Browse…' }).click();
  await page.getByRole('button', { name: 'Open music' }).click();
  // A backslash shows as one, as in the table.
  await page.getByRole('button', { name: 'Open back\\slash', exact: true }).waitFor();
  await page.getByRole('button', { name: 'Open ' + LONG_NAME }).click();
  await page.getByRole('button', { name: 'Open ' + LONG_NAME }).click();
  await expectText(page.locator('#browse-status'), 'No folders inside.');
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await expectInsideDialog(page, 'Browse at ' + width + 'px');
  }
  await page.setViewportSize({ width: 1100, height: 800 });
  await page.locator('#browse-crumbs').getByRole('button', { name: 'music' }).click();
  await page.getByRole('button', { name: 'Open back\\slash', exact: true }).click();
  await expectText(page.locator('#browse-crumbs'), 'back\\slash');
  await page.getByRole('button', { name: 'Add /music/back\\slash', exact: true }).click();
  await expectText(row(page, '/music/back\\slash'), 'Not saved yet');

  // 16. A phone: each folder a card, types and Remove on screen; then dark.
  writeConf(state, [stored('/photo/2024', ['photo', 'video']),
                    stored('/photo/trips/2023 summer/a folder with a long name', ['photo']),
                    stored('/music', ['music'], { default: true }),
                    stored('/photo/gone', ['video'])]);
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 });
  const small = await phone.newPage();
  watch(small);
  await openPage(small, host, 'Loaded 4 folders.');
  await expectRemoveButtonsOnScreen(small);
  assert.equal(await small.locator('#folders thead').isVisible(), false);
  for (const type of ['Photo', 'Music', 'Video']) {
    assert.equal(await row(small, '/music').getByText(type, { exact: true }).isVisible(), true);
  }
  await shot(small, '12-phone');
  await small.emulateMedia({ colorScheme: 'dark' });
  const background = await small.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  assert.equal(background, 'rgb(20, 24, 29)');
  await expectRemoveButtonsOnScreen(small);
  await shot(small, '13-phone-dark');
  await small.getByRole('button', { name: 'Browse…' }).click();
  await small.getByRole('button', { name: 'Open photo' }).click();
  await expectText(small.locator('#browse-status'), 'Folders 1–4 of 4.');
  assert.ok(await inViewport(small, small.getByRole('button', { name: 'Cancel' })));
  await shot(small, '14-phone-dark-browse');
  await phone.close();
  await context.close();
}

// The version a status line names ("... as version 17. ...").
function versionIn(text) {
  const m = /as version (\d+)\./.exec(text);
  assert.ok(m, 'no version in: ' + text);
  return Number(m[1]);
}

const statusText = async (page) => (await page.locator('#status').textContent()).trim();

// 18. The History dialog by keyboard: the versions page by page, one
// version's changes against the list, Restore behind a confirmation that
// names them, the restored list shown at once and the version made on the
// status line; a restore stopped by a change made meanwhile, and one of a
// version pruned meanwhile; Save naming its version.
async function historySteps(browser, host, state, watch, shot) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  watch(page);
  // The version to go back to, made outside the store; then enough sets for
  // it to be on the second page of versions.
  writeConf(state, [stored('/photo/2024', ['photo']), stored('/music/jazz', ['music'])]);
  await api(host, 'get');
  const target = (await history(host, 'list', { limit: 1 })).current;
  for (let i = 0; i < 21; ++i) {
    await api(host, 'set', { folders: [{ path: '/photo/2024', types: ['photo'] },
                                       { path: '/photo/old', types: [i % 2 ? 'photo' : 'video'] }] });
  }
  await api(host, 'set', { folders: [{ path: '/photo/2024', types: ['photo', 'video'] },
                                     { path: '/photo/old', types: ['photo'] }] });
  const newest = (await history(host, 'list', { limit: 1 }));
  assert.equal(newest.current, target + 22);
  await openPage(page, host, 'Loaded 2 folders.');
  // An edit the restore will set aside.
  await page.getByLabel('music in /photo/old').check();

  await page.getByRole('button', { name: 'History…' }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.locator('#history');
  await dialog.waitFor();
  const total = newest.total;
  await expectText(page.locator('#history-status'),
                   'Versions 1–20 of ' + total + ', newest first.');
  assert.equal(await page.locator('#history-list > li').count(), 20);
  const first = page.locator('#history-list > li').first();
  await expectText(first, 'Version ' + newest.current + 'Current');
  await expectText(first, 'By http 127.0.0.1. 2 folders; against the version before: ' +
                   '0 added, 0 removed, 2 changed.');
  assert.equal(await focused(page), 'button#history-close:Close');
  await shot(page, '18-history');
  await expectAccessible(page, 'History: the versions');
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
    assert.ok(await focusInside(page, '#history'), 'focus left History: ' + await focused(page));
  }
  // The newest version: what it changed against the one before, apart from
  // what a restore would change (nothing: it is the list now).
  await page.getByRole('button', { name: 'Version ' + newest.current, exact: true }).click();
  await expectText(page.locator('#version-own-summary'), 'What this version changed against version ' +
                   (newest.current - 1) + ', the one before it:');
  assert.deepEqual(await page.locator('#version-own-diff li').allTextContents(), [
    '/photo/2024: photo → photo, video', '/photo/old: video → photo']);
  await expectText(page.locator('#version-summary'), 'This is the list as it is now.');
  assert.equal(await page.locator('#version-diff li').count(), 0);
  await expectAccessible(page, 'History: the newest version');
  await page.getByRole('button', { name: 'Back to the versions' }).click();
  await expectText(page.locator('#history-status'), 'Versions 1–20 of ' + total);
  // The second page, by keyboard; the keyboard stays on the pager.
  await page.getByRole('button', { name: 'Older versions' }).focus();
  await page.keyboard.press('Enter');
  await expectText(page.locator('#history-status'),
                   'Versions 21–' + Math.min(40, total) + ' of ' + total + ', newest first.');
  assert.equal(await focused(page), 'button#history-older:Older versions');
  assert.equal(await page.locator('#history-newer').getAttribute('aria-disabled'), null);
  await expectText(page.locator('#history-list > li', { hasText: 'Version ' + target }),
                   'Changed outside the server (the file was edited directly).');

  // One version: what restoring it would change.
  await page.getByRole('button', { name: 'Version ' + target, exact: true }).focus();
  await page.keyboard.press('Enter');
  await expectText(page.locator('#version-heading'), 'Version ' + target);
  assert.equal(await focused(page), 'h3#version-heading:Version ' + target);
  await expectText(page.locator('#version-summary'), 'Restoring it would make these changes');
  assert.deepEqual(await page.locator('#version-diff h4').allTextContents(), [
    'Added: 1 folder', 'Removed: 1 folder', 'Media types changed: 1 folder']);
  assert.deepEqual(await page.locator('#version-diff li').allTextContents(), [
    '/music/jazz', '/photo/old', '/photo/2024: photo, video → photo']);
  await shot(page, '19-history-version');
  await expectAccessible(page, 'History: a version');
  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: 800 });
    await expectInsideDialog(page, 'History at ' + width + 'px', 'history',
                             '#version-diff li, #version-restore, #version-back, #history-close');
  }
  await page.setViewportSize({ width: 1100, height: 800 });

  // Restore asks first, naming the changes; Escape and No keep the list.
  const listFile = path.join(state, 'indexfolder.json');
  const beforeRestore = fs.readFileSync(listFile);
  await page.getByRole('button', { name: 'Restore this version' }).click();
  await page.getByRole('heading', { name: 'Restore version ' + target + '?' }).waitFor();
  const question = (await page.locator('#confirm-text').textContent()).trim();
  assert.equal(question, 'Restoring version ' + target + ' adds 1 folder (/music/jazz), ' +
    'removes 1 folder (/photo/old) and changes the media types of 1 folder (/photo/2024). ' +
    'It is saved at once as a new version; the versions in between stay in the history. ' +
    'Your unsaved changes on this page are not saved: they are listed below the table ' +
    'afterwards, so that you can make them again.');
  assert.equal(await focused(page), 'button#confirm-no:Keep the current list');
  await shot(page, '20-history-restore-question');
  await expectAccessible(page, 'History: the restore question');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#confirm').isVisible(), false);
  assert.equal(await dialog.isVisible(), true);
  assert.equal(await focused(page), 'button#version-restore:Restore this version');
  await page.keyboard.press('Enter');
  await page.getByRole('button', { name: 'Keep the current list' }).click();
  assert.deepEqual(fs.readFileSync(listFile), beforeRestore);
  await page.getByRole('button', { name: 'Restore this version' }).click();
  await page.getByRole('button', { name: 'Restore version ' + target, exact: true }).click();
  await expectText(page.locator('#status'), 'Restored version ' + target + ' as version ' +
                   (newest.current + 1) + '. The list below is the one the server stored.');
  assert.equal(await dialog.isVisible(), false);
  assert.equal(await focused(page), 'button#history-open:History…');
  assert.deepEqual((await api(host, 'get')).folders, [
    { path: '/photo/2024', types: ['photo'], default: false, exist: true },
    { path: '/music/jazz', types: ['music'], default: false, exist: true },
  ]);
  assert.deepEqual(await rows(page).locator('code').allTextContents(), ['/photo/2024', '/music/jazz']);
  assert.equal(await page.locator('#dirty').isHidden(), true);
  assert.deepEqual(await page.locator('#unsaved-list li').allTextContents(),
                   ['/photo/old: photo → photo, music']);
  const restoredList = await history(host, 'list', { limit: 1 });
  assert.equal(restoredList.current, newest.current + 1);
  assert.equal(restoredList.versions[0].by, 'restore of ' + target + ' by http 127.0.0.1');

  // A restore whose list changed after its changes were shown: nothing
  // restored, the changes shown again against the list now.
  const before = restoredList.current - 1;
  await page.getByRole('button', { name: 'History…' }).click();
  await expectText(first, 'Version ' + restoredList.current + 'Current');
  await page.getByRole('button', { name: 'Version ' + before, exact: true }).click();
  await expectText(page.locator('#version-heading'), 'Version ' + before);
  await api(host, 'set', { folders: [{ path: '/photo/2024', types: ['music'] }] });
  const meanwhile = fs.readFileSync(listFile);
  await page.getByRole('button', { name: 'Restore this version' }).click();
  await page.getByRole('button', { name: 'Restore version ' + before, exact: true }).click();
  await expectText(page.locator('#history-error'), 'Not restored: the list changed after these changes were shown.');
  assert.deepEqual(await page.locator('#version-diff li').allTextContents(), [
    '/photo/old', '/photo/2024: music → photo, video']);
  assert.deepEqual(fs.readFileSync(listFile), meanwhile);
  assert.equal(await focused(page), 'h3#version-heading:Version ' + before);
  await expectAccessible(page, 'History: a restore stopped');
  // The same version pruned meanwhile: said in words, nothing restored.
  for (let i = 0; i < 50; ++i) {
    await api(host, 'set', { folders: [{ path: '/photo/2024', types: [i % 2 ? 'photo' : 'music'] }] });
  }
  const pruned = fs.readFileSync(listFile);
  await page.getByRole('button', { name: 'Restore this version' }).click();
  await page.getByRole('button', { name: 'Restore version ' + before, exact: true }).click();
  await expectText(page.locator('#history-error'), 'The server no longer keeps this version');
  await expectText(page.locator('#history-error'), '(error 3101)');
  assert.deepEqual(fs.readFileSync(listFile), pruned);
  await page.keyboard.press('Escape');
  assert.equal(await dialog.isVisible(), false);
  assert.equal(await focused(page), 'button#history-open:History…');

  // Save names the version it made, the newest in the history.
  await openPage(page, host, 'Loaded 1 folder.');
  await page.getByLabel('video in /photo/2024').check();
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expectText(page.locator('#status'), 'Saved as version ');
  const saved = await history(host, 'list', { limit: 1 });
  assert.equal(versionIn(await statusText(page)), saved.current);
  assert.equal(saved.versions[0].by, 'http 127.0.0.1');

  // A phone, dark: the dialog fits, its buttons on screen.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.getByRole('button', { name: 'History…' }).click();
  await expectText(page.locator('#history-status'), 'newest first.');
  await expectInsideDialog(page, 'History at 390px', 'history', '#history-list li, #history-close');
  await shot(page, '21-history-phone-dark');
  await page.keyboard.press('Escape');
  await context.close();
}

// 19. Two tabs each change one folder and click Save at the same moment,
// round after round: exactly one says "Saved" and its edit is stored, the
// other shows the conflict and its edit is not.
async function raceSteps(browser, host, state, watch) {
  const ROUNDS = 20;
  const folders = ['/photo/2024', '/photo/old'];
  writeConf(state, folders.map((p) => stored(p, ['photo'])));
  const tabs = [];
  for (let i = 0; i < 2; ++i) {
    const tab = await (await browser.newContext()).newPage();
    watch(tab);
    await openPage(tab, host, 'Loaded 2 folders.');
    tabs.push(tab);
  }
  const hasMusic = (list, p) => list.find((entry) => entry.path === p).types.includes('music');
  for (let round = 0; round < ROUNDS; ++round) {
    const before = (await api(host, 'get')).folders;
    for (let i = 0; i < 2; ++i) await tabs[i].getByLabel('music in ' + folders[i]).click();
    // Each tab clicks Save itself at the same wall-clock time (Save says
    // "Saving…" at once, so what follows is this round's outcome).
    const at = Date.now() + 150;
    await Promise.all(tabs.map((tab) => tab.evaluate((when) => new Promise((resolve) => {
      setTimeout(() => {
        document.getElementById('save').click();
        resolve();
      }, Math.max(0, when - Date.now()));
    }), at)));
    const outcome = await Promise.all(tabs.map(async (tab) => {
      const done = await tab.waitForFunction(() => {
        const text = document.getElementById('status').textContent;
        if (text.startsWith('Saved')) return 'saved';
        return document.getElementById('conflict').hidden ? null : 'conflict';
      }, null, { timeout: 10000 });
      return done.jsonValue();
    }));
    const after = (await api(host, 'get')).folders;
    for (let i = 0; i < 2; ++i) {
      const stored = hasMusic(after, folders[i]) !== hasMusic(before, folders[i]);
      assert.equal(stored, outcome[i] === 'saved',
                   `round ${round}: tab ${i} said ${outcome[i]}, its edit is ` +
                   (stored ? 'stored' : 'not stored'));
    }
    assert.deepEqual([...outcome].sort(), ['conflict', 'saved'], 'round ' + round);
    const winner = tabs[outcome.indexOf('saved')];
    const loser = tabs[outcome.indexOf('conflict')];
    const said = await statusText(winner);
    assert.ok(said.endsWith('The list below is the one the server stored.'), said);
    assert.equal(versionIn(said), (await history(host, 'list', { limit: 1 })).current);
    // The other tab takes the list as stored, for the next round.
    await loser.getByRole('button', { name: 'Reload the list' }).click();
    await expectText(loser.locator('#status'), 'Reloaded the current list');
  }
  for (const tab of tabs) await tab.context().close();
}

async function main() {
  const args = parseArgs(process.argv, ['host', 'shim', 'out']);
  fs.mkdirSync(args.out, { recursive: true });
  const shot = (page, name) => page.screenshot({ path: path.join(args.out, name + '.png'), fullPage: true });
  const state = makeState();
  let host = await startHost(args.host, state);
  const browser = await launchBrowser(chromium);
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
    await expectAccessible(page, 'the list');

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
    await page.getByRole('button', { name: 'Save', exact: true }).focus();
    await page.keyboard.press('Enter');
    await expectText(page.locator('#status'), 'Saved as version ');
    assert.equal(await focused(page), 'button#save:Save');  // not dropped to the page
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
    // Marked as edited in words, not by colour alone, before Save.
    await expectText(row(page, '/photo/gone'), 'Edited, not saved');
    await expectText(page.locator('#dirty'), 'You have unsaved changes: 1 with other media types');
    await api(host, 'set', { folders: [{ path: '/photo/2024', types: ['photo'] }] });
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('heading', { name: 'Not saved: someone else changed the list' }).waitFor();
    assert.deepEqual((await api(host, 'get')).folders,
                     [{ path: '/photo/2024', types: ['photo'], default: false, exist: true }]);
    await expectText(page.locator('#status'), 'Not saved.');
    assert.equal(await focused(page), 'button#conflict-reload:Reload the list');
    assert.equal(await page.locator('#conflict-reload').getAttribute('aria-disabled'), null);
    await shot(page, '4-conflict');
    await expectAccessible(page, 'the conflict');
    await page.keyboard.press('Enter');
    await expectText(page.locator('#status'), 'Reloaded the current list');
    assert.equal(await rows(page).count(), 1);
    // The changes the user made, not the whole list.
    assert.deepEqual(await page.locator('#unsaved-list h4').allTextContents(),
                     ['Media types changed: 1 folder']);
    assert.deepEqual(await page.locator('#unsaved-list li').allTextContents(),
                     ['/photo/gone: video → photo, video']);
    assert.equal(await focused(page), 'section#unsaved:' +
                 (await page.locator('#unsaved').textContent()).trim());
    await shot(page, '5-after-conflict');
    // The unsaved changes go once a save goes through.
    await page.getByLabel('music in /photo/2024').check();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#status'), 'Saved as version ');
    assert.equal(await page.locator('#unsaved').isHidden(), true);
    await page.getByLabel('music in /photo/2024').uncheck();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#status'), 'Saved as version ');

    // 6. A wrong token: its message, then the right one typed in.
    const other = await browser.newContext();
    const second = await other.newPage();
    watch(second);
    await second.goto(`http://127.0.0.1:${host.port}/#token=not-the-token`);
    await expectText(second.locator('#error'), 'The access token is missing or wrong');
    await expectText(second.locator('#error'), '(error 107)');
    await shot(second, '6-wrong-token');
    await expectAccessible(second, 'the token form');
    await second.getByRole('textbox', { name: 'Access token' }).fill(host.token);
    await second.keyboard.press('Enter');
    await expectText(second.locator('#status'), 'Loaded 1 folder.');
    assert.equal(await focused(second), 'h2#folders-heading:Folders');
    // A #token= link opened in this tab, which shows the page already: a
    // wrong one brings the form up, the right one the list.
    const base = `http://127.0.0.1:${host.port}/`;
    await second.goto(base + '#token=not-the-token');
    await expectText(second.locator('#error'), '(error 107)');
    assert.equal(await second.locator('#token-section').isVisible(), true);
    await second.goto(base + '#token=' + host.token);
    await expectText(second.locator('#status'), 'Loaded 1 folder.');
    assert.equal(await second.locator('#token-section').isHidden(), true);
    assert.equal(second.url(), base);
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
    await expectText(page.locator('#save-error'), 'The folder list was not saved, and the saved list is unchanged: ');
    await expectText(page.locator('#save-error'), '(error 2800)');
    assert.deepEqual(fs.readFileSync(path.join(state, 'indexfolder.json')), before);
    await shot(page, '7-store-failed');

    // 8. The server gone: a lost connection, said as such.
    await stopHost(host);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expectText(page.locator('#save-error'), 'The connection to the server was lost');

    host = await startHost(args.host, state);
    await browsingSteps(browser, host, state, watch, shot);
    await historySteps(browser, host, state, watch, shot);
    await raceSteps(browser, host, state, watch);

    assert.deepEqual(problems, []);
    console.log('browser test: all steps passed; screenshots in ' + args.out);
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
