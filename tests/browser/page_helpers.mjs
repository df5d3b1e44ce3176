// What the page's browser tests share: calls of another client, the rows
// of the table, waiting for a text, where the keyboard is, the stored list
// written behind the page, and opening the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { HISTORY_API, apiReply } from './harness.mjs';

// A call of another client (harness.mjs) that must succeed: its data.
export async function api(host, method, params = {}, which = undefined) {
  const reply = await apiReply(host, method, params, which);
  assert.equal(reply.ok, true, JSON.stringify(reply));
  return reply.data;
}
export const history = (host, method, params = {}) => api(host, method, params, HISTORY_API);

export const rows = (page) => page.locator('#folders tbody tr');
export const row = (page, folder) => rows(page).filter({ has: page.getByText(folder, { exact: true }) });

export async function expectText(locator, text) {
  await locator.filter({ hasText: text }).first().waitFor({ timeout: 10000 });
}

// True when the whole of `locator`'s box lies inside the viewport.
export async function inViewport(page, locator) {
  const box = await locator.boundingBox();
  const size = page.viewportSize();
  return box !== null && box.x >= 0 && box.y >= 0 &&
         box.x + box.width <= size.width && box.y + box.height <= size.height;
}

// The element that has the keyboard, as "tag#id" or its text.
export const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el ? el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + ':' + (el.textContent || '').trim() : '';
});
export const focusInside = (page, selector) =>
  page.evaluate((sel) => document.querySelector(sel).contains(document.activeElement), selector);

// Writes `folders` (stored form) as the configuration, behind the page.
export function writeConf(state, folders) {
  fs.writeFileSync(path.join(state, 'indexfolder.json'), JSON.stringify(folders));
}
export const stored = (p, types, extra = {}) => ({
  path: p, photo: types.includes('photo'), music: types.includes('music'),
  video: types.includes('video'), default: false, ...extra,
});

// Opens the page afresh on `host`; resolves once the list is loaded.
export async function openPage(page, host, loaded) {
  await page.goto('about:blank');  // not just a new fragment of the same page
  await page.goto(`http://127.0.0.1:${host.port}/#token=${host.token}`);
  await expectText(page.locator('#status'), loaded);
}

// From now on each "set" of `page` gets `error` as its reply.
export async function refuseSets(page, error) {
  await page.unroute('**/webapi');
  await page.route('**/webapi', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    if (body.method !== 'set') return route.continue();
    return route.fulfill({ status: 200, contentType: 'application/json',
                           body: JSON.stringify({ ok: false, error }) });
  });
}

// Clicks Save and checks that nothing reached the store (the file is byte
