// A list of changes on the page: a heading per kind (added, removed, media
// types changed) and its paths, the first 50 of each.
import { pathCode } from './folder_table.js';
import { count, folders } from './words.js';

const SHOWN = 50;

const typesText = (types) => (types.length ? types.join(', ') : 'no media types');

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// One kind of change: a heading and its items.
function changeSection(title, items, itemOf) {
  const section = element('section', 'change');
  section.append(element('h4', '', title));
  const list = element('ul', 'change-list');
  list.append(...items.slice(0, SHOWN).map((item) => {
    const li = document.createElement('li');
    li.append(...itemOf(item));
    return li;
  }));
  if (items.length > SHOWN) list.append(element('li', 'more', 'and ' + count(items.length - SHOWN) + ' more'));
  section.append(list);
  return section;
}

// The sections of `diff` (list_diff.js); `addedTypes(path)`, when given,
// gives the types of an added folder, shown beside it.
export function changeSections(diff, addedTypes) {
  const path = (p) => [pathCode(p)];
  const sections = [];
  if (diff.added.length) {
    sections.push(changeSection('Added: ' + folders(diff.added.length), diff.added,
      addedTypes ? (p) => [pathCode(p), ': ' + typesText(addedTypes(p))] : path));
  }
  if (diff.removed.length) sections.push(changeSection('Removed: ' + folders(diff.removed.length), diff.removed, path));
  if (diff.changed.length) {
    sections.push(changeSection('Media types changed: ' + folders(diff.changed.length), diff.changed,
      (c) => [pathCode(c.path), ': ' + typesText(c.before) + ' → ' + typesText(c.after)]));
  }
  return sections;
}
