// The folder table: one page of the folders whose path contains the filter
// text. Each entry keeps its row while it is listed, and a render updates
// only the rows whose content changed, so an edit costs what it changed
// (not what is stored) and the keyboard stays on the control it was on.
import { nameNode, showText, visible } from './words.js';

export const PAGE_SIZE = 25;
const TYPES = ['photo', 'music', 'video'];
const TYPE_LABELS = { photo: 'Photo', music: 'Music', video: 'Video' };

const nameOf = (entry) => (entry.path === undefined ? '(no path)' : String(entry.path));
const typesOf = (entry) => (Array.isArray(entry.types) ? entry.types : []);

function badge(text, kind) {
  const span = document.createElement('span');
  span.className = 'badge ' + kind;
  showText(span, text);
  return span;
}

// `path` in a <code> set apart from the text around it (style.css), its
// hidden characters as escapes, with a line-break chance after each "/";
// long names also break anywhere.
export function pathCode(path) {
  const code = nameNode(path, 'code');
  for (const node of [...code.childNodes]) {
    if (node.nodeType !== Node.TEXT_NODE || !node.data.includes('/')) continue;
    const pieces = node.data.split('/');
    node.replaceWith(...pieces.flatMap((piece, i) =>
      (i < pieces.length - 1 ? [piece + '/', document.createElement('wbr')] : piece ? [piece] : [])));
  }
  return code;
}

// A row's fixed parts: the path, a checkbox per type, the marks, Remove.
function makeRow(entry) {
  const name = visible(nameOf(entry));
  const row = document.createElement('tr');
  const pathCell = document.createElement('th');
  pathCell.scope = 'row';
  pathCell.append(pathCode(nameOf(entry)));
  const problem = document.createElement('p');  // in the cell while there is one
  problem.className = 'row-problem';
  row.append(pathCell);
  const boxes = TYPES.map((type) => {
    const cell = document.createElement('td');
    cell.className = 'type';
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.dataset.type = type;
    box.setAttribute('aria-label', type + ' in ' + name);
    const text = document.createElement('span');
    text.className = 'type-name';
    text.textContent = TYPE_LABELS[type];
    label.append(box, text);
    cell.append(label);
    row.append(cell);
    return box;
  });
  const marks = document.createElement('td');
  marks.className = 'marks';
  row.append(marks);
  const actions = document.createElement('td');
  actions.className = 'row-actions';
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'remove';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', 'Remove ' + name);
  actions.append(remove);
  row.append(actions);
  return { row, pathCell, problem, boxes, marks, remove, key: '' };
}

function marksOf(entry, note, edited) {
  const marks = [];
  if (entry.unsaved) marks.push(['Not saved yet', 'new']);
  else if (edited) marks.push(['Edited, not saved', 'edited']);
  else if (entry.exist === false) marks.push(['Missing on disk', 'missing']);
  else if (entry.exist === true) marks.push(['On disk', 'present']);
  if (entry.default === true) marks.push(['Default', 'default']);
  for (const text of Array.isArray(note) ? note : [note]) if (text) marks.push([text, 'missing']);
  return marks;
}

// Brings `parts` up to date with `entry` at `index`; untouched when nothing
// it shows changed.
function updateRow(parts, entry, index, problemText, note, edited) {
  const types = typesOf(entry);
  const marks = marksOf(entry, note, edited);
  const key = [index, problemText, types.join(','), marks.map((m) => m.join(':')).join(',')].join('\n');
  if (key === parts.key) return;
  parts.key = key;
  const id = 'problem-' + index;
  parts.row.className = problemText ? 'has-problem' : '';
  showText(parts.problem, problemText);
  parts.problem.id = id;
  if (!problemText) parts.problem.remove();
  else if (parts.problem.parentNode !== parts.pathCell) parts.pathCell.append(parts.problem);
  for (const box of parts.boxes) {
    box.checked = types.includes(box.dataset.type);
    if (problemText) box.setAttribute('aria-describedby', id);
    else box.removeAttribute('aria-describedby');
  }
  parts.marks.replaceChildren(...marks.map(([text, kind]) => badge(text, kind)));
}

export class FolderTable {
  // `body` is the table's <tbody>; `problemOf(index)` gives the message
  // that stands under row `index` ('' for none), `noteOf(entry)` a mark of
  // its own beside the others ('' for none, or a list of them),
  // `editedOf(entry)` whether its types were changed since the list was
  // loaded; `onToggle(entry, type, on)` and `onRemove(entry)` report the
  // user's edits.
  constructor(body, { problemOf, noteOf = () => '', editedOf = () => false, onToggle, onRemove }) {
    this.body = body;
    this.problemOf = problemOf;
    this.noteOf = noteOf;
    this.editedOf = editedOf;
    this.folders = [];
    this.filter = '';
    this.page = 0;
    this.pageSize = PAGE_SIZE;
    this.view = null;      // indices of the folders the filter shows; null: stale
    this.rows = new Map(); // entry -> its row's parts, for the rows on screen
    this.byRow = new Map(); // <tr> -> entry
    this.lowered = new WeakMap(); // entry -> its path in lower case
    body.addEventListener('change', (event) => {
      const box = event.target;
      const entry = this.byRow.get(box.closest('tr'));
      if (entry && box.dataset.type) onToggle(entry, box.dataset.type, box.checked);
    });
    body.addEventListener('click', (event) => {
      const button = event.target.closest('button.remove');
      const entry = button && this.byRow.get(button.closest('tr'));
      if (entry) onRemove(entry);
    });
  }

  // A new list (loaded): rows are made afresh; the filter and page stay.
  setList(folders) {
    this.folders = folders;
    this.rows.clear();
    this.byRow.clear();
    this.view = null;
  }

  // Folders were added or removed.
  membershipChanged() {
    this.view = null;
  }

  setFilter(text) {
    this.filter = text;
    this.page = 0;
    this.view = null;
  }

  matches(entry) {
    if (this.filter === '') return true;
    let lower = this.lowered.get(entry);
    if (lower === undefined) {
      lower = nameOf(entry).toLowerCase();
      this.lowered.set(entry, lower);
    }
    return lower.includes(this.filter.toLowerCase());
  }

  shown() {
    if (this.view === null) {
      const needle = this.filter.toLowerCase();
      this.view = [];
      this.folders.forEach((entry, index) => {
        if (needle === '' || this.matches(entry)) this.view.push(index);
      });
    }
    return this.view;
  }

  pageCount() {
    return Math.max(1, Math.ceil(this.shown().length / PAGE_SIZE));
  }

  goTo(page) {
    this.page = Math.min(Math.max(0, page), this.pageCount() - 1);
  }

  // Shows row `index`, clearing a filter that hides it; its parts.
  reveal(index) {
    const entry = this.folders[index];
    if (!entry) return null;
    if (!this.matches(entry)) this.setFilter('');
    this.goTo(Math.floor(this.shown().indexOf(index) / PAGE_SIZE));
    this.render();
    return this.rows.get(entry) || null;
  }

  partsOf(index) {
    return this.rows.get(this.folders[index]) || null;
  }

  // The indices on the current page.
  pageIndices() {
    this.goTo(this.page);
    const from = this.page * PAGE_SIZE;
    return this.shown().slice(from, from + PAGE_SIZE);
  }

  // Brings the current page on screen up to date.
  render() {
    const wanted = this.pageIndices().map((index) => {
      const entry = this.folders[index];
      let parts = this.rows.get(entry);
      if (!parts) {
        parts = makeRow(entry);
        this.rows.set(entry, parts);
        this.byRow.set(parts.row, entry);
      }
      updateRow(parts, entry, index, this.problemOf(index), this.noteOf(entry),
                this.editedOf(entry));
      return parts.row;
    });
    // Rows that leave go first; then each wanted row is put in its place,
    // so that a row that stays is not moved (a move would take the focus).
    const keep = new Set(wanted);
    for (const row of [...this.body.children]) if (!keep.has(row)) row.remove();
    for (const [entry, parts] of this.rows) {
      if (!keep.has(parts.row)) {
        this.rows.delete(entry);
        this.byRow.delete(parts.row);
      }
    }
    wanted.forEach((row, i) => {
      const here = this.body.children[i];
      if (here !== row) this.body.insertBefore(row, here || null);
    });
  }
}
