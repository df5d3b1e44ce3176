// The page's edits of the folder list, without the page: the list as
// loaded, what the user added, removed and gave other media types, counted
// as each edit is made (no comparison of whole lists), and which folders
// it holds, each in one spelling (folder_paths.js).
import { canonicalPath } from './folder_paths.js';

const TYPES = ['photo', 'music', 'video'];

export const typesOf = (entry) => (Array.isArray(entry.types) ? entry.types : []);
const sameTypes = (a, b) => a.length === b.length && a.every((t, i) => t === b[i]);

export class ListEdits {
  constructor() {
    this.take([]);
  }

  // Takes `folders` (changed in place by the edits) as the list loaded.
  take(folders) {
    this.folders = folders;
    this.paths = new Map();  // canonical path -> how many entries have it
    for (const entry of folders) this.countPath(entry, 1);
    this.originalTypes = new WeakMap(folders.map((entry) => [entry, typesOf(entry).slice()]));
    this.edited = new Set();  // loaded entries whose types differ from the loaded ones
    this.added = 0;           // entries added here and still listed
    this.removed = new Set(); // loaded entries removed
  }

  // Counts `entry`'s path in this.paths by `step`.
  countPath(entry, step) {
    if (typeof entry.path !== 'string') return;
    const path = canonicalPath(entry.path);
    const n = (this.paths.get(path) || 0) + step;
    if (n > 0) this.paths.set(path, n); else this.paths.delete(path);
  }

  // True when the list differs from the one loaded. Only the types of an
  // entry and which entries there are change, and both are counted.
  isDirty() {
    return this.edited.size > 0 || this.added > 0 || this.removed.size > 0;
  }

  // The changes to the list as loaded, as list_diff.js words them.
  changes() {
    return {
      added: this.folders.filter((entry) => entry.unsaved).map((entry) => entry.path),
      removed: [...this.removed].map((entry) => entry.path),
      changed: [...this.edited].map((entry) => ({
        path: entry.path, before: this.originalTypes.get(entry), after: typesOf(entry),
      })),
    };
  }

  // Ticks (`on`) or clears media type `type` of `entry`.
  toggle(entry, type, on) {
    const now = new Set(typesOf(entry));
    if (on) now.add(type); else now.delete(type);
    entry.types = TYPES.filter((t) => now.has(t));
    const was = this.originalTypes.get(entry);
    if (was && !entry.unsaved) {
      if (sameTypes(was, entry.types)) this.edited.delete(entry); else this.edited.add(entry);
    }
  }

  // Removes `entry`; its index before, or -1 when it is not listed.
  remove(entry) {
    const index = this.folders.indexOf(entry);
    if (index < 0) return -1;
    this.folders.splice(index, 1);
    this.countPath(entry, -1);
    if (entry.unsaved) {
      this.added -= 1;
    } else {
      this.removed.add(entry);
      this.edited.delete(entry);
    }
    return index;
  }

  // The index of the entry that names the folder of `path`, or -1.
  twinOf(path) {
    const wanted = canonicalPath(path);
    if (!this.paths.has(wanted)) return -1;
    return this.folders.findIndex((entry) =>
      typeof entry.path === 'string' && canonicalPath(entry.path) === wanted);
  }

  // Adds `path` as a new entry without types, at the end; the entry.
  add(path) {
    const entry = { path, types: [], unsaved: true };
    this.folders.push(entry);
    this.countPath(entry, 1);
    this.added += 1;
    return entry;
  }

  // The folders listed, each in its canonical spelling.
  listedPaths() {
    return new Set(this.paths.keys());
  }
}
