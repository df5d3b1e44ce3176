// The page's sentences about the list, without the page: the notices beside
// Save, the summary above the rows, and what a load, a save or a refusal
// says. Each takes plain values and gives the text (names marked by named()).
import { count, named, someOf } from './words.js';

// The Default notice for the entries `defaults` (with `default: true`),
// or '' when there are none.
export function defaultNotice(defaults) {
  if (defaults.length === 0) return '';
  return 'Saving removes the Default mark from ' +
    (defaults.length === 1 ? 'the folder ' : count(defaults.length) + ' folders: ') +
    someOf(defaults.map((entry) => named(entry.path)), 5) + '. The mark only ' +
    'tells the folders the server set up by itself; a list you save is your ' +
    'own, so the server stores every folder in it as not default. The folders ' +
    'and their media types stay as they are.';
}

// "You have unsaved changes: 1 added, 2 removed (marked in the list)." for
// the counts of list_edits.js (`removed` and `edited` are sets).
export function unsavedLine({ added, removed, edited }) {
  const parts = [];
  if (added) parts.push(count(added) + ' added');
  if (removed.size) parts.push(count(removed.size) + ' removed');
  if (edited.size) parts.push(count(edited.size) + ' with other media types');
  return 'You have unsaved changes: ' + parts.join(', ') + ' (marked in the list).';
}

// The notice for the added entries `flagged` that the media server cannot
// index, or '' when there are none.
export function syncNotice(flagged) {
  if (flagged.length === 0) return '';
  const one = flagged.length === 1;
  return 'The media server cannot index ' +
    (one ? 'the folder ' : count(flagged.length) + ' of the folders added: ') +
    someOf(flagged.map((entry) => named(entry.path)), 5) + ' (the reason is beside ' +
    (one ? 'it' : 'each') + '). The list can hold ' +
    (one ? 'it' : 'them') + ', but the media server would leave ' +
    (one ? 'it' : 'them') + ' out.';
}

// The line above the rows: `total` folders, `shown` of them through
// `filter`, the page from index `from` of `pageSize` rows.
export function summaryLine({ total, shown, from, pageSize, filter }) {
  const containing = filter === '' ? '' : ' containing “' + named(filter) + '”';
  return total === 0 ? ''
    : shown === 0 ? 'No folder' + containing + ' (' + count(total) + ' in all).'
    : 'Folders ' + count(from + 1) + '–' + count(Math.min(from + pageSize, shown)) +
      ' of ' + count(shown) + containing +
      (filter === '' ? '.' : ' (' + count(total) + ' in all).');
}

export const loadedLine = (n) => 'Loaded ' + count(n) + (n === 1 ? ' folder.' : ' folders.');

// Why a save stopped before it was sent, for the rows (indices) at fault.
export function notSavedRows(indices) {
  const rows = indices.map((i) => count(i + 1));
  return 'Not saved: ' + (rows.length === 1 ? 'row ' + rows[0] + ' needs'
    : 'rows ' + someOf(rows, 10) + ' need') + ' fixing first (see the message ' +
    'under each folder).';
}

// A refusal of the server that names row `index` (of path `path`): the
// message under the row and the one beside Save.
export function refusalOf(index, path, error) {
  const reason = String(error.serverMessage || 'refused by the server')
      .replace(/^entry \d+: /, '');
  return {
    row: 'Row ' + count(index + 1) + ', ' + named(path) +
         ': not saved: ' + named(reason) + ' (error ' + error.code + ').',
    save: 'Not saved: the server refused row ' + count(index + 1) +
          ' (see the message under it). The saved list is unchanged.',
  };
}

// After a write that made `version` (0: the server keeps no history) with
// revision `etag`, once the list is loaded again at `revision`: `what`
// ("Saved", "Restored version 3") and whether the list shown is that one.
export function writtenLine(what, version, etag, revision) {
  const made = version > 0 ? what + ' as version ' + version + '.' : what + '.';
  return made + (revision === etag
    ? ' The list below is the one the server stored.'
    : ' The list has been changed again since; the list below is the one on the server now.');
}

// An entry as set takes it: what get gave, without "exist" (and without
// the page's own mark of an entry added here).
export function toSent(entry) {
  const sent = {};
  for (const [name, value] of Object.entries(entry)) {
    if (name !== 'exist' && name !== 'unsaved') sent[name] = value;
  }
  return sent;
}
