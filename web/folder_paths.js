// Folder paths as the page checks them before a save, and the conversion
// between the folder browser's shown paths and the paths the list stores.
//
// The list stores "/share/rest/of/path" (the leading "/" optional). The
// browser shows names with "\\" for a backslash and "\xNN" for a byte that
// is not UTF-8; a folder whose name holds such a byte cannot be stored.
import { count, named } from './words.js';

// The components of `path`, without empty and "." ones (not to be changed:
// they are kept for the next call with the same path, as every edit checks
// the whole list again).
const seen = new Map();
function components(path) {
  const text = String(path);
  let parts = seen.get(text);
  if (parts === undefined) {
    if (seen.size >= 100000) seen.clear();
    parts = text.split('/').filter((part) => part !== '' && part !== '.');
    seen.set(text, parts);
  }
  return parts;
}

// One spelling per folder: "/photo/a", "photo/a", "/photo//a" and
// "/photo/./a/" all give "/photo/a".
export function canonicalPath(path) {
  return '/' + components(path).join('/');
}

// The share that `path` names ("" for none).
export function shareOf(path) {
  return components(path)[0] || '';
}

export function climbsOut(path) {
  return components(path).includes('..');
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

// The problems that stop a save, one per row at most: [{index, message}].
// `shares` is the set of share names, or null when unknown; the share of an
// entry is checked only for entries added on this page (a stored folder
// whose share went away is shown missing, and may be kept).
export function checkList(folders, shares) {
  const problems = [];
  const firstRow = new Map();  // canonical path -> index of its first row
  folders.forEach((entry, index) => {
    const found = [];
    if (typeof entry.path === 'string') {
      const canonical = canonicalPath(entry.path);
      if (shareOf(entry.path) === '') {
        found.push('it names no share: a path starts with the share, such as /photo/2024');
      } else if (climbsOut(entry.path)) {
        found.push('its path contains "..", which would leave the share');
      } else if (entry.unsaved && shares && !shares.has(shareOf(entry.path))) {
        const known = [...shares].sort().map(named).join(', ') || 'none';
        found.push('there is no share "' + named(shareOf(entry.path)) + '" (shares: ' + known + ')');
      }
      if (firstRow.has(canonical)) {
        const other = firstRow.get(canonical);
        found.push('it is the same folder as row ' + count(other + 1) + ' (' +
                   named(folders[other].path) + ')');
      } else {
        firstRow.set(canonical, index);
      }
    }
    if (!Array.isArray(entry.types) || entry.types.length === 0) {
      found.push('it has no media type: tick Photo, Music or Video, or remove it');
    }
    if (found.length) {
      const name = typeof entry.path === 'string' ? named(entry.path) : '(no path)';
      problems.push({ index, message: 'Row ' + count(index + 1) + ', ' + name + ': ' +
                      found.join('; ') + '.' });
    }
  });
  return problems;
}
