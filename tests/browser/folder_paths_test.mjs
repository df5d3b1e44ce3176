// The page's path rules on their own, in Node: the store's table of path
// cases, one spelling per folder, the browser's shown paths to stored ones
// and back, and the checks before Save.
//
//   node folder_paths_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { pageModule } from './page_module.mjs';

const {
  canonicalPath, checkList, climbsOut, shareOf, shownFromStored, storedFromShown,
} = await pageModule('folder_paths.js');
const { plain } = await pageModule('words.js');

// The table of path cases that the store's test reads too: the page takes
// what the store takes, as the same folder where the store sees one, and
// refuses the rest for the store's reason, before Save.
const table = JSON.parse(fs.readFileSync(
  new URL('../fixtures/folder_paths.json', import.meta.url), 'utf8'));
const reasonWords = {
  'not-a-string': 'its path is not text',
  'too-long': 'its path is longer than 4,096 bytes',
  nul: 'its path holds a NUL character',
  'no-share': 'it names no share',
  up: 'its path contains ".."',
};
const utf8Bytes = (text) => Buffer.byteLength(text, 'utf8');
const cases = table.cases.map((c) => {
  let { path, key } = c;
  if (c.pad) {
    let pad = '';
    while (utf8Bytes(path + pad) < c.pad.bytes) pad += c.pad.with;
    path += pad;
    if (key !== undefined) key += pad;
  }
  return { path, key, refused: c.refused };
});
assert.ok(cases.length >= 30);
for (const { path, key, refused } of cases) {
  const problems = checkList([{ path, types: ['photo'] }], null);
  const shown = JSON.stringify(path).slice(0, 60);
  if (refused === undefined) {
    assert.deepEqual(problems, [], shown);
    assert.equal(canonicalPath(path), '/' + key, shown);
  } else {
    assert.equal(problems.length, 1, shown);
    assert.ok(plain(problems[0].message).includes(reasonWords[refused]),
              shown + ': ' + plain(problems[0].message));
  }
}
// Two paths the store takes are one folder exactly when their keys are.
const taken = cases.filter((c) => c.refused === undefined);
let twins = 0;
for (const [a, first] of taken.entries()) {
  for (const second of taken.slice(a + 1)) {
    const same = first.key === second.key;
    twins += same;
    const problems = checkList([{ path: first.path, types: ['photo'] },
                                { path: second.path, types: ['photo'] }], null);
    assert.deepEqual(problems.map((p) => p.index), same ? [1] : [],
                     first.path.slice(0, 40) + ' and ' + second.path.slice(0, 40));
  }
}
assert.ok(twins >= 10);

assert.equal(canonicalPath('/Photo/a'), '/Photo/a');
assert.equal(shareOf('photo/a'), 'photo');
assert.equal(shareOf('/'), '');
assert.equal(shareOf('//photo/a'), '');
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
