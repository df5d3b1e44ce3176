// What the media sync (media-index-sync) last did, from the API
// "ZAVI.Core.MediaIndexing.Sync": "Media server updated at HH:MM" under the
// list, and beside each folder that it left out, why; and, by its "check",
// why it would leave out a folder added on the page. Its reasons are its
// own words, set apart from the page's (words.js).
import { named, showText } from './words.js';
const SYNC_API = 'ZAVI.Core.MediaIndexing.Sync';

// The status, or null when there is none (the sync never ran, or the host
// has no such API): the page then shows nothing of it.
export async function loadSyncStatus(call) {
  try {
    const status = await call('status', {}, SYNC_API);
    return status && typeof status.time === 'string' ? status : null;
  } catch (e) {
    return null;
  }
}

function clock(time) {
  const when = new Date(time);
  if (Number.isNaN(when.getTime())) return time;
  const two = (n) => String(n).padStart(2, '0');
  return two(when.getHours()) + ':' + two(when.getMinutes());
}

// Shows the line under the list (made once, before the add form).
export function showSyncStatus(status) {
  let line = document.getElementById('sync-status');
  if (!line) {
    line = document.createElement('p');
    line.id = 'sync-status';
    line.className = 'hint';
    const form = document.getElementById('add-form');
    form.parentNode.insertBefore(line, form);
  }
  line.hidden = !status;
  if (!status) return;
  showText(line, status.error
    ? 'The media server could not be updated at ' + clock(status.time) + ': ' +
      named(status.error)
    : 'Media server updated at ' + clock(status.time) + '.');
}

// Why the sync left out the stored folder `path`, or ''.
export function syncReason(status, path) {
  if (!status || !Array.isArray(status.left_out)) return '';
  const item = status.left_out.find((left) => left && left.path === path);
  return item ? 'Not indexed: ' + named(String(item.message || item.reason)) : '';
}

const typesKey = (entry) => (Array.isArray(entry.types) ? entry.types.join(',') : '');
const keyOf = (entry) => String(entry.path) + '\n' + typesKey(entry);

// The sync's "check" of folders added on the page, each path and set of
// types asked once. Without the API (or its "check") it says nothing.
export class SyncCheck {
  // `check(params)` calls "check"; `changed()` runs when answers came in.
  constructor(check, changed) {
    this.call = check;
    this.changed = changed;
    this.answers = new Map();  // keyOf(entry) -> the sync's reason, '' for none
    this.off = false;
  }

  // Asks about those of `entries` not asked about yet; resolves once
  // answered (never throws).
  async check(entries) {
    if (this.off) return;
    const asked = entries.filter((entry) => typeof entry.path === 'string' &&
                                            !this.answers.has(keyOf(entry)));
    if (asked.length === 0) return;
    let data;
    try {
      data = await this.call({ folders: asked.map((e) => ({ path: e.path, types: e.types })) });
    } catch (error) {
      if (error.code === 101 || error.code === 103) this.off = true;
      return;
    }
    for (const entry of asked) this.answers.set(keyOf(entry), '');
    for (const problem of Array.isArray(data && data.problems) ? data.problems : []) {
      const entry = asked[problem.index];
      if (entry) this.answers.set(keyOf(entry), String(problem.message || problem.reason));
    }
    this.changed();
  }

  // "Cannot be indexed: ..." for `entry`, or ''.
  noteOf(entry) {
    const reason = this.answers.get(keyOf(entry));
    return reason ? 'The media server cannot index it: ' + named(reason) : '';
  }
}
