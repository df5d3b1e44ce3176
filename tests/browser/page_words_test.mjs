// The page's names and changes on their own, in Node: hidden and direction
// characters made visible, names set apart in sentences, and what changed
// between two lists.
//
//   node page_words_test.mjs
import assert from 'node:assert/strict';
import { pageModule } from './page_module.mjs';

const { count, named, plain, visible } = await pageModule('words.js');
const { diffLists, isEmptyDiff } = await pageModule('list_diff.js');

// Each character that shows nothing or steers the text, as its escape.
const escapes = [
  ['/photo/a', '/photo/a'],
  ['/photo/\u202Eevil\u202Cgpj.exe', '/photo/\\u202Eevil\\u202Cgpj.exe'],
  ['a\u200Fb\u200Bc\u2066d\u2069', 'a\\u200Fb\\u200Bc\\u2066d\\u2069'],
  ['tab\there', 'tab\\there'],
  ['nl\ncr\r', 'nl\\ncr\\r'],
  ['bell\u0007del\u007F', 'bell\\u0007del\\u007F'],
  ['line\u2028para\u2029', 'line\\u2028para\\u2029'],
  ['tag\u{E0041}', 'tag\\u{E0041}'],
  ['café שלום 写真 a\\u202E', 'café שלום 写真 a\\u202E'],  // shown as they are
];
for (const [text, shown] of escapes) assert.equal(visible(text), shown, JSON.stringify(text));

// A name in a sentence: set apart, and its own marks cannot end it early.
const sentence = 'Added ' + named('/odd/\u2069\u202Eevil') + '. Choose its media types.';
assert.equal(sentence.match(/\u2068/g).length, 1);
assert.equal(sentence.match(/\u2069/g).length, 1);
assert.equal(plain(sentence), 'Added /odd/\\u2069\\u202Eevil. Choose its media types.');

assert.equal(count(3334), '3,334');
assert.equal(count(100000), '100,000');

// What changed: by folder whatever its spelling, types in their order.
const e = (path, ...types) => ({ path, types });
const diff = diffLists(
  [e('/photo/a', 'photo'), e('/photo/b', 'music'), e('/photo/c', 'video', 'photo'), e('/gone', 'music')],
  [e('photo/a/', 'photo'), e('/photo/b', 'music', 'video'), e('/photo/c', 'photo', 'video'),
   e('/photo/new'), { types: ['photo'] }]);
assert.deepEqual(diff, {
  added: ['/photo/new'],
  removed: ['/gone'],
  changed: [{ path: '/photo/b', before: ['music'], after: ['music', 'video'] }],
});
assert.equal(isEmptyDiff(diff), false);
assert.equal(isEmptyDiff(diffLists([e('/a', 'photo')], [e('/a/', 'photo')])), true);
console.log('page words and changes: all checks passed');
