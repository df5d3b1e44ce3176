// The page's sentences about the list (web/page_sentences.js) in Node: the
// notices beside Save in the singular and plural, the summary above the
// rows with and without a filter, a refusal's two messages, what a write
// came to, and an entry as it is sent.
//
//   node page_sentences_test.mjs
import assert from 'node:assert/strict';
import { pageModule } from './page_module.mjs';

const {
  defaultNotice, loadedLine, notSavedRows, refusalOf, summaryLine, syncNotice,
  toSent, unsavedLine, writtenLine,
} = await pageModule('page_sentences.js');
const { plain } = await pageModule('words.js');

const at = (...paths) => paths.map((path) => ({ path }));
const seven = at('/a', '/b', '/c', '/d', '/e', '/f', '/g');

// Each row: the sentence, and what it reads as (names made plain).
const sentences = [
  [defaultNotice([]), ''],
  [defaultNotice(at('/photo')), 'Saving removes the Default mark from the folder /photo. ' +
    'The mark only tells the folders the server set up by itself; a list you save is ' +
    'your own, so the server stores every folder in it as not default. The folders and ' +
    'their media types stay as they are.'],
  [defaultNotice(seven).split('.')[0],
    'Saving removes the Default mark from 7 folders: /a, /b, /c, /d, /e and 2 more'],
  [syncNotice([]), ''],
  [syncNotice(at('/photo/a\nb')), 'The media server cannot index the folder /photo/a\\nb ' +
    '(the reason is beside it). The list can hold it, but the media server would leave it out.'],
  [syncNotice(at('/a', '/b')), 'The media server cannot index 2 of the folders added: /a, /b ' +
    '(the reason is beside each). The list can hold them, but the media server would leave them out.'],
  [unsavedLine({ added: 1, removed: new Set(), edited: new Set() }),
    'You have unsaved changes: 1 added (marked in the list).'],
  [unsavedLine({ added: 1200, removed: new Set([1, 2]), edited: new Set([3]) }),
    'You have unsaved changes: 1,200 added, 2 removed, 1 with other media types (marked in the list).'],
  [summaryLine({ total: 0, shown: 0, from: 0, pageSize: 100, filter: '' }), ''],
  [summaryLine({ total: 250, shown: 250, from: 200, pageSize: 100, filter: '' }),
    'Folders 201–250 of 250.'],
  [summaryLine({ total: 3334, shown: 1500, from: 100, pageSize: 100, filter: 'jazz' }),
    'Folders 101–200 of 1,500 containing “jazz” (3,334 in all).'],
  [summaryLine({ total: 5, shown: 0, from: 0, pageSize: 100, filter: '\u202E' }),
    'No folder containing “\\u202E” (5 in all).'],
  [loadedLine(1), 'Loaded 1 folder.'],
  [loadedLine(0), 'Loaded 0 folders.'],
  [notSavedRows([2]), 'Not saved: row 3 needs fixing first (see the message under each folder).'],
  [notSavedRows([...Array(12).keys()]), 'Not saved: rows 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and ' +
    '2 more need fixing first (see the message under each folder).'],
  [writtenLine('Saved', 0, '"a"', '"a"'), 'Saved. The list below is the one the server stored.'],
  [writtenLine('Restored version 3', 9, '"a"', '"b"'), 'Restored version 3 as version 9. ' +
    'The list has been changed again since; the list below is the one on the server now.'],
];
for (const [sentence, reads] of sentences) assert.equal(plain(sentence), reads);

// A refusal naming a row: the server's reason without its "entry N: ".
const refusal = refusalOf(1, '/photo/x', { code: 2800, serverMessage: 'entry 1: names no share' });
assert.equal(plain(refusal.row), 'Row 2, /photo/x: not saved: names no share (error 2800).');
assert.equal(plain(refusal.save),
  'Not saved: the server refused row 2 (see the message under it). The saved list is unchanged.');
assert.equal(plain(refusalOf(0, '/a', { code: 104 }).row),
  'Row 1, /a: not saved: refused by the server (error 104).');

// An entry as set takes it: without "exist" and the page's own mark.
assert.deepEqual(toSent({ path: '/a', types: ['photo'], exist: false, unsaved: true, default: true }),
  { path: '/a', types: ['photo'], default: true });
console.log('page sentences: all checks passed');
