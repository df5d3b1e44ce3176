// Numbers, lists and names in the page's sentences.
//
// A name (a folder path, a share) in a sentence is marked by named(): it
// is set apart by U+2068 and U+2069 in the text, and showText() makes each
// such part a <bdi> of its own, so that no name can reorder the words
// around it. Characters that show nothing or steer the text's direction
// are shown as escapes ("\u202E", "\t").

export const count = (n) => n.toLocaleString('en-US');

// "a, b, c and 7 more": the first `most` of `items`.
export function someOf(items, most) {
  if (items.length <= most) return items.join(', ');
  return items.slice(0, most).join(', ') + ' and ' + count(items.length - most) + ' more';
}

// "1 folder", "3 folders".
export const folders = (n) => count(n) + (n === 1 ? ' folder' : ' folders');

// Control and format characters, line and paragraph separators, and the
// blanks that show as nothing (U+200B and the like are format characters).
const HIDDEN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\u115F\u1160\u3164\uFFA0\u034F]/gu;
const SHORT = { '\t': '\\t', '\n': '\\n', '\r': '\\r' };

function escapeOf(c) {
  if (SHORT[c]) return SHORT[c];
  const hex = c.codePointAt(0).toString(16).toUpperCase();
  return hex.length <= 4 ? '\\u' + hex.padStart(4, '0') : '\\u{' + hex + '}';
}

// `text` with every hidden or direction character as a visible escape.
export const visible = (text) => String(text).replace(HIDDEN, escapeOf);

const FSI = '\u2068';
const PDI = '\u2069';
const NAMED = /\u2068([^\u2069]*)\u2069/;

// `text` as a name in a sentence (see above).
export const named = (text) => FSI + String(text).replace(/[\u2068\u2069]/g, escapeOf) + PDI;

// The sentence `text` as plain text (for an attribute or a test): each
// name made visible, without its marks.
export const plain = (text) =>
  String(text).split(NAMED).map((part, i) => (i % 2 ? visible(part) : part)).join('');

// A <tag> holding `name`, each hidden character as a marked escape (a
// <span class="escape">, style.css) that a name's own backslashes cannot
// be taken for.
export function nameNode(name, tag = 'bdi') {
  const el = document.createElement(tag);
  const text = String(name);
  let at = 0;
  for (const found of text.matchAll(HIDDEN)) {
    if (found.index > at) el.append(text.slice(at, found.index));
    const mark = document.createElement('span');
    mark.className = 'escape';
    mark.textContent = escapeOf(found[0]);
    el.append(mark);
    at = found.index + found[0].length;
  }
  if (at < text.length) el.append(text.slice(at));
  return el;
}

// Sets `element`'s text to the sentence `text`, each name in a <bdi>.
export function showText(element, text) {
  const nodes = [];
  String(text).split(NAMED).forEach((part, i) => {
    if (i % 2) nodes.push(nameNode(part));
    else if (part) nodes.push(part);
  });
  element.replaceChildren(...nodes);
}
