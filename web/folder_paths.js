// Folder paths as the page checks them before a save, and the conversion
// between the folder browser's shown paths and the paths the list stores.
//
// The list stores "/share/rest/of/path" (the leading "/" optional). The
// browser shows names with "\\" for a backslash and "\xNN" for a byte that
// is not UTF-8; a folder whose name holds such a byte cannot be stored.
import { count, named } from './words.js';

// Longest path the list takes, in bytes of UTF-8.
export const MAX_PATH_BYTES = 4096;

// `path` split as the store splits it: past one optional leading "/", the
// share's name runs to the next "/"; below it, the components that name a
// folder ("" and "." do not), ".." ones kept. Kept for the next call with
// the same path (not to be changed), as every edit checks the whole list
// again.
const seen = new Map();
function split(path) {
  const text = String(path);
  let parts = seen.get(text);
  if (parts === undefined) {
    if (seen.size >= 100000) seen.clear();
    const rest = text.startsWith('/') ? text.slice(1) : text;
    const slash = rest.indexOf('/');
    const share = slash < 0 ? rest : rest.slice(0, slash);
    const below = slash < 0 ? []
      : rest.slice(slash + 1).split('/').filter((part) => part !== '' && part !== '.');
    parts = { share, below, key: '/' + [share, ...below].join('/') };
    seen.set(text, parts);
  }
  return parts;
}

// One spelling per folder, as the store tells folders apart: "/photo/a",
// "photo/a", "/photo//a" and "/photo/./a/" all give "/photo/a".
export function canonicalPath(path) {
  return split(path).key;
}

// The share that `path` names ("" for none: "/", "//photo").
export function shareOf(path) {
  return split(path).share;
}

export function climbsOut(path) {
  const { share, below } = split(path);
  return share === '..' || below.includes('..');
}

const utf8 = new TextEncoder();

// Why the store would refuse `path` (an entry's "path" member, any value),
// as a clause of a row's message; '' when it takes it.
export function pathRefusal(path) {
  if (typeof path !== 'string') return 'its path is not text';
  if (path.length > MAX_PATH_BYTES / 3 && utf8.encode(path).length > MAX_PATH_BYTES) {
    return 'its path is longer than ' + count(MAX_PATH_BYTES) + ' bytes';
  }
  if (path.includes('\0')) return 'its path holds a NUL character';
  if (shareOf(path) === '') {
    return 'it names no share: a path starts with the share, such as /photo/2024';
  }
  if (climbsOut(path)) return 'its path contains "..", which would leave the share';
  return '';
}

// A path the browser showed, as the list stores it; null when a name in it
// is not UTF-8 text.
export function storedFromShown(shown) {
  if (/\\x[0-9a-fA-F]{2}/.test(shown.replace(/\\\\/g, ''))) return null;
  return shown.replace(/\\\\/g, '\\');
}

// A name or path the browser showed, as the page shows it: "\\" is one
// backslash, as in the list; "\xNN" (a byte that is not UTF-8) stays.
export function readableFromShown(shown) {
  return shown.replace(/\\\\/g, '\\');
}

// A stored path as the browser takes it.
export function shownFromStored(path) {
  return canonicalPath(path).replace(/\\/g, '\\\\');
}

// What is wrong with the paths of `folders`: row index -> the clauses
// that name it ("its path contains \"..\"", a twin row). `shares` is the
// set of share names, or null when unknown; the share of an entry is
// checked only for entries added on this page (a stored folder whose share
// went away is shown missing, and may be kept). A change of an entry's
// types leaves these as they are.
export function pathProblems(folders, shares) {
  const clauses = new Map();
  const firstRow = new Map();  // canonical path -> index of its first row
  folders.forEach((entry, index) => {
    if (entry.path === undefined) return;
    const refusal = pathRefusal(entry.path);
    const found = refusal ? [refusal] : [];
    if (typeof entry.path !== 'string') {
      clauses.set(index, found);
      return;
    }
    const canonical = canonicalPath(entry.path);
    if (!refusal && entry.unsaved && shares && !shares.has(shareOf(entry.path))) {
      const known = [...shares].sort().map(named).join(', ') || 'none';
      found.push('there is no share "' + named(shareOf(entry.path)) + '" (shares: ' + known + ')');
    }
    const other = firstRow.get(canonical);
    if (other !== undefined) {
      found.push('it is the same folder as row ' + count(other + 1) + ' (' +
                 named(folders[other].path) + ')');
    } else {
      firstRow.set(canonical, index);
    }
    if (found.length) clauses.set(index, found);
  });
  return clauses;
}

// The message that stops a save of row `index`, `entry`, given its path's
// clauses (pathProblems); '' for none.
export function rowProblem(entry, index, clauses = []) {
  const found = clauses.slice();
  if (!Array.isArray(entry.types) || entry.types.length === 0) {
    found.push('it has no media type: tick Photo, Music or Video, or remove it');
  }
  if (found.length === 0) return '';
  const name = typeof entry.path === 'string' ? named(entry.path) : '(no path)';
  return 'Row ' + count(index + 1) + ', ' + name + ': ' + found.join('; ') + '.';
}

// The problems that stop a save, one per row at most: [{index, message}]
// (see pathProblems).
export function checkList(folders, shares) {
  const clauses = pathProblems(folders, shares);
  const problems = [];
  folders.forEach((entry, index) => {
    const message = rowProblem(entry, index, clauses.get(index));
    if (message) problems.push({ index, message });
  });
  return problems;
}
