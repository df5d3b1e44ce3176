// axe-core run in the page by a browser test (the page's policy allows no
// script but its own, so the test injects it): no violation of impact
// serious or critical, in light and dark, at a wide and a phone width.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';

// Read on first use, so that a test without node_modules still gets as far
// as skipping (harness.mjs).
let axeSource = null;

// The serious and critical violations on `page` as it is now, one line each.
export async function seriousViolations(page) {
  axeSource ??= fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => v.id + ' (' + v.impact + '): ' +
                  v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', '));
  });
}

// Fails on any serious or critical violation of `page`, named `what`, in
// light and dark at 1280 and 390 px; leaves the page as it found it.
export async function expectAccessible(page, what) {
  const size = page.viewportSize();
  for (const colorScheme of ['light', 'dark']) {
    for (const width of [1280, 390]) {
      await page.emulateMedia({ colorScheme });
      await page.setViewportSize({ width, height: size.height });
      assert.deepEqual(await seriousViolations(page), [], `axe, ${what}, ${colorScheme}, ${width}px`);
    }
  }
  await page.emulateMedia({ colorScheme: null });
  await page.setViewportSize(size);
}
