// The page's path rules on their own, in Node: one spelling per folder, the
// browser's shown paths to stored ones and back, and the checks before Save.
//
//   node folder_paths_test.mjs
import assert from 'node:assert/strict';
import { pageModule } from './page_module.mjs';

const {
  canonicalPath, checkList, climbsOut, shareOf, shownFromStored, storedFromShown,
} = await pageModule('folder_paths.js');
const { plain } = await pageModule('words.js');

for (const spelling of ['/photo/a', 'photo/a', '/photo//a', '/photo/./a/', '//photo/a/.']) {
  assert.equal(canonicalPath(spelling), '/photo/a', spelling);
}
assert.equal(canonicalPath('/Photo/a'), '/Photo/a');
assert.equal(shareOf('photo/a'), 'photo');
assert.equal(shareOf('/'), '');
assert.equal(climbsOut('/photo/a/../b'), true);
assert.equal(climbsOut('/photo/a..b/...'), false);

// Shown by the browser -> stored by the list, and back.
const shown = [
  ['/photo/a', '/photo/a'],
  ['/photo/a\\\\b', '/photo/a\\b'],
  ['/photo/a\\\\xff', '/photo/a\\xff'],  // a backslash, then "xff"
  ['/photo/bad\\xff', null],              // a byte that is not UTF-8
  ['/photo/a\\\\\\xff', null],
];
for (const [from, to] of shown) {
  assert.equal(storedFromShown(from), to, from);
  if (to !== null) assert.equal(shownFromStored(to), from, to);
}

const entry = (path, types = ['photo'], more = {}) => ({ path, types, ...more });
const shares = new Set(['photo', 'music']);
const messages = (folders, known = shares) =>
  checkList(folders, known).map((p) => [p.index, plain(p.message)]);

assert.deepEqual(messages([entry('/photo/a'), entry('/music')]), []);
assert.deepEqual(messages([
  entry('/photo/a'),
  entry('photo//a/', ['video']),
  entry('/fotos/x', ['photo'], { unsaved: true }),
  entry('/gone/x'),                     // stored already: kept
  entry('/photo/../x'),
  entry('/', ['music']),
  entry('/music/jazz', []),
  { types: [] },
]), [
  [1, 'Row 2, photo//a/: it is the same folder as row 1 (/photo/a).'],
  [2, 'Row 3, /fotos/x: there is no share "fotos" (shares: music, photo).'],
  [4, 'Row 5, /photo/../x: its path contains "..", which would leave the share.'],
  [5, 'Row 6, /: it names no share: a path starts with the share, such as /photo/2024.'],
  [6, 'Row 7, /music/jazz: it has no media type: tick Photo, Music or Video, or remove it.'],
  [7, 'Row 8, (no path): it has no media type: tick Photo, Music or Video, or remove it.'],
]);
// Several problems of one row in one message; shares unknown: not checked.
assert.deepEqual(messages([entry('/photo/a'), entry('/photo/a', [], { unsaved: true })]), [
  [1, 'Row 2, /photo/a: it is the same folder as row 1 (/photo/a); it has no ' +
      'media type: tick Photo, Music or Video, or remove it.'],
]);
assert.deepEqual(messages([entry('/fotos/x', ['photo'], { unsaved: true })], null), []);
console.log('folder paths: all checks passed');
