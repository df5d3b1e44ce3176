// What changed between two folder lists (web form: {path, types}): the
// folders added, removed, and those whose media types changed, each by its
// path as the later list (or, for a removed one, the earlier) spells it.
import { canonicalPath } from './folder_paths.js';

const TYPES = ['photo', 'music', 'video'];
const typesOf = (entry) =>
  (Array.isArray(entry.types) ? TYPES.filter((t) => entry.types.includes(t)) : []);

// {added: [path], removed: [path], changed: [{path, before, after}]}, in the
// order of the lists; entries without a path string are not counted.
export function diffLists(before, after) {
  const earlier = new Map();
  for (const entry of before) {
    if (typeof entry.path === 'string') earlier.set(canonicalPath(entry.path), entry);
  }
  const added = [];
  const changed = [];
  const kept = new Set();
  for (const entry of after) {
    if (typeof entry.path !== 'string') continue;
    const key = canonicalPath(entry.path);
    const old = earlier.get(key);
    if (!old) {
      added.push(entry.path);
      continue;
    }
    kept.add(key);
    const was = typesOf(old);
    const now = typesOf(entry);
    if (was.join() !== now.join()) changed.push({ path: entry.path, before: was, after: now });
  }
  const removed = [];
  for (const [key, entry] of earlier) if (!kept.has(key)) removed.push(entry.path);
  return { added, removed, changed };
}

export const isEmptyDiff = (diff) =>
  diff.added.length === 0 && diff.removed.length === 0 && diff.changed.length === 0;
