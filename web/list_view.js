// The list on the page: the table of folders with its summary and pager,
// the checks of its rows, the notices beside Save, and the edits made in
// the table (a type ticked, a folder removed).
import { changeSections } from './change_list.js';
import { isOff, setOff } from './dialogs.js';
import { pathProblems, rowProblem } from './folder_paths.js';
import { FolderTable } from './folder_table.js';
import { typesOf } from './list_edits.js';
import { SyncCheck, syncReason } from './media_sync_status.js';
import {
  defaultNotice, summaryLine, syncNotice, unsavedLine,
} from './page_sentences.js';
import { $, call, edits, state, SYNC_API } from './page_state.js';
import { showStatus } from './status_line.js';
import { named, showText } from './words.js';

// Takes `folders` as the list loaded from the server.
export function takeList(folders) {
  edits.take(folders);
  table.setList(folders);
}

export const isDirty = () => edits.isDirty();

// The Default notice: shown once there is something to save, while the
// list holds default entries.
function showDefaultNotice(dirty) {
  const defaults = dirty ? edits.folders.filter((entry) => entry.default === true) : [];
  const notice = $('default-notice');
  notice.hidden = defaults.length === 0;
  showText(notice, defaultNotice(defaults));
}

// "You have unsaved changes: 1 added, 2 removed." beside Save.
function showDirty(dirty) {
  $('dirty').hidden = !dirty;
  if (!dirty) return;
  $('dirty').textContent = unsavedLine(edits);
}

// Checks the whole list (folder_paths.js): the paths' problems, kept for
// checks of one row, and each row's message.
export function checkAll() {
  state.pathClauses = pathProblems(edits.folders, state.shares);
  state.problems = new Map();
  edits.folders.forEach((entry, index) => {
    const message = rowProblem(entry, index, state.pathClauses.get(index));
    if (message) state.problems.set(index, message);
  });
}

// Checks row `entry` again after a change of its types alone.
function checkRow(entry) {
  const index = edits.folders.indexOf(entry);
  const message = rowProblem(entry, index, state.pathClauses.get(index));
  if (message) state.problems.set(index, message); else state.problems.delete(index);
}

function problemOf(index) {
  return state.problems.get(index) ||
      (state.refusal && state.refusal.index === index ? state.refusal.message : '');
}

// After every edit: the unsaved mark, the Default notice, the checks again
// once they were shown (of `entry` alone when only its types changed), and
// the rows that changed.
export function edited(entry = null) {
  const dirty = isDirty();
  showDirty(dirty);
  showDefaultNotice(dirty);
  showSyncNotice();
  if (state.checked) {
    if (entry) checkRow(entry); else checkAll();
  }
  renderList();
}

function toggled(entry, type, on) {
  edits.toggle(entry, type, on);
  if (entry.unsaved) syncCheck.check([entry]);
  edited(entry);
}

function removed(entry) {
  const index = edits.folders.indexOf(entry);
  if (index < 0) return;
  const place = table.pageIndices().indexOf(index);
  edits.remove(entry);
  state.refusal = null;
  table.membershipChanged();
  edited();
  showStatus('Removed ' + named(entry.path) + '. Save to keep the change.');
  // The keyboard stays in the table, on the Remove button now in its place.
  const buttons = $('folders').tBodies[0].querySelectorAll('button.remove');
  (buttons[Math.min(place, buttons.length - 1)] || $('new-path')).focus();
}

// The rows of the current page, the summary above them and the pager.
export function renderList() {
  table.render();
  const total = edits.folders.length;
  const filter = table.filter;
  if ($('filter').value !== filter) $('filter').value = filter;
  $('filter-form').hidden = total === 0;
  $('empty').hidden = total !== 0;
  showText($('summary'), summaryLine({
    total, shown: table.shown().length, from: table.page * table.pageSize,
    pageSize: table.pageSize, filter,
  }));
  $('pager').hidden = table.pageCount() <= 1;
  setOff($('page-prev'), table.page === 0);
  setOff($('page-next'), table.page >= table.pageCount() - 1);
  $('folders-section').hidden = false;
}

// Shows row `index` (its page; the filter cleared if it hides the row),
// scrolls it into view and puts the keyboard on its first control.
export function showRow(index, block = 'center') {
  table.reveal(index);
  renderList();
  const parts = table.partsOf(index);
  if (!parts) return;
  parts.row.scrollIntoView({ block });
  parts.boxes[0].focus({ preventScroll: true });
}

export function turnPage(button, step) {
  if (isOff(button)) return;
  table.goTo(table.page + step);
  renderList();
}

// Shows the filter's rows.
export function filterList(text) {
  table.setFilter(text);
  renderList();
}

// After an entry was added at the end: its row, in view.
export function showAdded() {
  table.membershipChanged();
  edited();
  table.reveal(edits.folders.length - 1);
  renderList();
  table.partsOf(edits.folders.length - 1).row.scrollIntoView({ block: 'nearest' });
}

// The user's changes that a conflict or a restore set aside, below the
// list: what was added, removed and given other types.
export function renderUnsaved(diff) {
  const types = new Map(edits.folders.map((entry) => [entry.path, typesOf(entry)]));
  $('unsaved-list').replaceChildren(...changeSections(diff, (p) => types.get(p) || []));
  $('unsaved').hidden = false;
}

// Why the media sync left a stored folder out, or would leave out one added
// here, beside its row.
const syncNote = (entry) => (entry.unsaved ? syncCheck.noteOf(entry)
  : syncReason(state.sync, entry.path));

const table = new FolderTable($('folders').tBodies[0], {
  problemOf, noteOf: syncNote, editedOf: (entry) => edits.edited.has(entry),
  onToggle: toggled, onRemove: removed,
});

// Asks the media sync about the folders added here (media_sync_status.js);
// its answers show beside their rows.
export const syncCheck = new SyncCheck((params) => call('check', params, SYNC_API), () => {
  showSyncNotice();
  renderList();
});

// Beside Save: the folders added here that the media server cannot index.
function showSyncNotice() {
  const flagged = edits.folders.filter((entry) => entry.unsaved && syncCheck.noteOf(entry));
  const notice = $('sync-notice');
  notice.hidden = flagged.length === 0;
  showText(notice, syncNotice(flagged));
}
