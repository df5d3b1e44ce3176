// The page's edits of the list (web/list_edits.js) in Node: what counts as
// a change, what a change undone leaves, and the folders listed in any
// spelling.
//
//   node list_edits_test.mjs
import assert from 'node:assert/strict';
import { pageModule } from './page_module.mjs';

const { ListEdits } = await pageModule('list_edits.js');
const { diffLists } = await pageModule('list_diff.js');

const loaded = () => [
  { path: '/photo', types: ['photo'], default: true },
  { path: '/music/jazz', types: ['music'] },
  { path: 'video//films/', types: ['video'] },
];

// Nothing changed yet; the list is the one given, changed in place.
const edits = new ListEdits();
assert.equal(edits.isDirty(), false);
const folders = loaded();
edits.take(folders);
assert.equal(edits.folders, folders);
assert.equal(edits.isDirty(), false);
assert.deepEqual(edits.changes(), { added: [], removed: [], changed: [] });
assert.deepEqual([...edits.listedPaths()].sort(), ['/music/jazz', '/photo', '/video/films']);

// A type ticked and cleared again is no change; the types stay in order.
edits.toggle(folders[0], 'video', true);
assert.deepEqual(folders[0].types, ['photo', 'video']);
assert.equal(edits.isDirty(), true);
edits.toggle(folders[0], 'video', false);
assert.deepEqual(folders[0].types, ['photo']);
assert.equal(edits.isDirty(), false);
edits.toggle(folders[1], 'photo', true);
assert.deepEqual(folders[1].types, ['photo', 'music']);

// The twin of a path in any spelling the store takes for the same folder.
assert.equal(edits.twinOf('music/jazz/.'), 1);
assert.equal(edits.twinOf('/video/films'), 2);
assert.equal(edits.twinOf('/music/jazz/x'), -1);
assert.equal(edits.twinOf('//music/jazz'), -1);  // no share: not the same folder

// Added, then typed: counted as added only; removed: gone from the count.
const added = edits.add('/photo/2024');
assert.deepEqual(added, { path: '/photo/2024', types: [], unsaved: true });
assert.equal(edits.twinOf('photo//2024'), 3);
edits.toggle(added, 'photo', true);
assert.equal(edits.edited.has(added), false);
const other = edits.add('/music/new');
assert.equal(edits.remove(other), 4);
assert.equal(edits.remove(other), -1);
assert.equal(edits.added, 1);
assert.equal(edits.twinOf('/music/new'), -1);

// A loaded entry removed after its types changed counts as removed only.
assert.equal(edits.remove(folders[1]), 1);
assert.equal(edits.edited.size, 0);
assert.equal(edits.twinOf('/music/jazz'), -1);

// The changes as the page words them agree with a diff of the two lists.
const changes = edits.changes();
assert.deepEqual(changes, { added: ['/photo/2024'], removed: ['/music/jazz'], changed: [] });
assert.deepEqual(diffLists(loaded(), edits.folders), changes);
edits.toggle(folders[1], 'music', true);  // now 'video//films/'
assert.deepEqual(edits.changes().changed,
  [{ path: 'video//films/', before: ['video'], after: ['music', 'video'] }]);
assert.deepEqual(diffLists(loaded(), edits.folders).changed, edits.changes().changed);

// Taking a list again forgets every edit.
edits.take(loaded());
assert.equal(edits.isDirty(), false);
assert.equal(edits.twinOf('/photo/2024'), -1);
console.log('list edits: all checks passed');
