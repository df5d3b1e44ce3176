// The index folder settings page: lists the folders from "get", lets the
// user edit them (typing a path or picking a folder with the browser),
// checks the list, and saves it whole with "set" unless someone else
// changed it since it was loaded (If-Match); the History dialog shows and
// restores earlier versions.
import { FolderBrowser } from './browse_dialog.js';
import { confirmAction, isOff, setOff } from './dialogs.js';
import { changeSections } from './change_list.js';
import { pathProblems, rowProblem } from './folder_paths.js';
import { FolderTable } from './folder_table.js';
import { HistoryDialog } from './history_dialog.js';
import { ListEdits, typesOf } from './list_edits.js';
import {
  loadSyncStatus, SyncCheck, showSyncStatus, syncReason,
} from './media_sync_status.js';
import { callApiReply, describe } from './webapi.js';
import { count, named, showText, someOf } from './words.js';

const API = 'ZAVI.Core.MediaIndexing.IndexFolder';
const BROWSE_API = 'ZAVI.Core.Share.Browse';
const HISTORY_API = 'ZAVI.Core.MediaIndexing.IndexFolder.History';
const SYNC_API = 'ZAVI.Core.MediaIndexing.Sync';
const TOKEN_KEY = 'zavi.webapi.token';

const state = {
  token: null,
  revision: null, // ETag of the list as loaded, sent back as If-Match
  shares: null,   // Set of share names, null when unknown
  problems: new Map(),  // row index -> message that stops the save
  pathClauses: new Map(), // row index -> what is wrong with its path (folder_paths.js)
  checked: false, // problems were shown: check again on every edit
  refusal: null,  // {index, message}: the row a refused save named
  sync: null,     // what the media sync last did, or null (media_sync_status.js)
};

// The list being edited (edits.folders), and the edits made (list_edits.js).
const edits = new ListEdits();

const $ = (id) => document.getElementById(id);
// A call's data, ETag and version (callApiReply).
const callReply = (method, params, ifMatch, api = API) =>
  callApiReply(state.token, api, method, params, ifMatch);
const call = async (method, params, api = API) =>
  (await callReply(method, params, undefined, api)).data;

// ---- Messages --------------------------------------------------------------

// The status line at the top (a live region), and, for the outcome of a
// Save or Restore, the same beside the buttons, where the user is.
function showStatus(text, outcome = false) {
  showText($('status'), text);
  showText($('outcome'), outcome ? text : '');
}

// Lets the browser paint what the page shows now before the work that
// follows (a click's answer is on screen before a long list is sent).
const nextPaint = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
});

function showError(error) {
  const box = $('error');
  showText(box, typeof error === 'string' ? error : describe(error));
  box.hidden = false;
  showStatus('');
  if (error.code === 107) askForToken();
}

// A failed save, next to the Save button.
function showSaveError(text) {
  showText($('save-error'), text);
  $('save-error').hidden = false;
}

function clearErrors() {
  for (const id of ['error', 'save-error', 'add-error']) {
    $(id).hidden = true;
    $(id).textContent = '';
  }
}

// ---- The token -------------------------------------------------------------

// Takes a token from "#token=..." into this tab's storage and removes it
// from the address; the token, or null when the fragment has none.
function tokenFromAddress() {
  const given = new URLSearchParams(location.hash.slice(1)).get('token');
  if (!given) return null;
  sessionStorage.setItem(TOKEN_KEY, given);
  history.replaceState(null, '', location.pathname + location.search);
  return given;
}

function askForToken() {
  sessionStorage.removeItem(TOKEN_KEY);
  state.token = null;
  $('token-section').hidden = false;
  $('token-input').value = '';
  $('token-input').focus();
}

// A "#token=" link opened in this tab while it shows the page: the token is
// taken; the list is loaded again unless that would drop the user's edits.
function tokenLinkOpened() {
  const token = tokenFromAddress();
  if (!token) return;
  state.token = token;
  if (isDirty()) {
    showStatus('Took the access token from the link. Your changes are kept.');
    return;
  }
  load(undefined, $('folders-heading'));
}

// ---- The list --------------------------------------------------------------

// An entry as set takes it: what get gave, without "exist".
function toSent(entry) {
  const sent = {};
  for (const [name, value] of Object.entries(entry)) {
    if (name !== 'exist' && name !== 'unsaved') sent[name] = value;
  }
  return sent;
}

// Takes `folders` as the list loaded from the server.
function takeList(folders) {
  edits.take(folders);
  table.setList(folders);
}

const isDirty = () => edits.isDirty();

// The Default notice: shown once there is something to save, while the
// list holds default entries.
function showDefaultNotice(dirty) {
  const defaults = dirty ? edits.folders.filter((entry) => entry.default === true) : [];
  const notice = $('default-notice');
  notice.hidden = defaults.length === 0;
  showText(notice, defaults.length === 0 ? '' :
    'Saving removes the Default mark from ' +
    (defaults.length === 1 ? 'the folder ' : count(defaults.length) + ' folders: ') +
    someOf(defaults.map((entry) => named(entry.path)), 5) + '. The mark only ' +
    'tells the folders the server set up by itself; a list you save is your ' +
    'own, so the server stores every folder in it as not default. The folders ' +
    'and their media types stay as they are.');
}

// "You have unsaved changes: 1 added, 2 removed." beside Save.
function showDirty(dirty) {
  $('dirty').hidden = !dirty;
  if (!dirty) return;
  const parts = [];
  if (edits.added) parts.push(count(edits.added) + ' added');
  if (edits.removed.size) parts.push(count(edits.removed.size) + ' removed');
  if (edits.edited.size) parts.push(count(edits.edited.size) + ' with other media types');
  $('dirty').textContent = 'You have unsaved changes: ' + parts.join(', ') +
    ' (marked in the list).';
}

// Checks the whole list (folder_paths.js): the paths' problems, kept for
// checks of one row, and each row's message.
function checkAll() {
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
function edited(entry = null) {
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
function renderList() {
  table.render();
  const total = edits.folders.length;
  const shown = table.shown().length;
  const from = table.page * table.pageSize;
  const filter = table.filter;
  if ($('filter').value !== filter) $('filter').value = filter;
  $('filter-form').hidden = total === 0;
  $('empty').hidden = total !== 0;
  const containing = filter === '' ? '' : ' containing “' + named(filter) + '”';
  showText($('summary'), total === 0 ? ''
    : shown === 0 ? 'No folder' + containing + ' (' + count(total) + ' in all).'
    : 'Folders ' + count(from + 1) + '–' + count(Math.min(from + table.pageSize, shown)) +
      ' of ' + count(shown) + containing +
      (filter === '' ? '.' : ' (' + count(total) + ' in all).'));
  $('pager').hidden = table.pageCount() <= 1;
  setOff($('page-prev'), table.page === 0);
  setOff($('page-next'), table.page >= table.pageCount() - 1);
  $('folders-section').hidden = false;
}

// Shows row `index` (its page; the filter cleared if it hides the row),
// scrolls it into view and puts the keyboard on its first control.
function showRow(index, block = 'center') {
  table.reveal(index);
  renderList();
  const parts = table.partsOf(index);
  if (!parts) return;
  parts.row.scrollIntoView({ block });
  parts.boxes[0].focus({ preventScroll: true });
}

function turnPage(button, step) {
  if (isOff(button)) return;
  table.goTo(table.page + step);
  renderList();
}

// The user's changes that a conflict or a restore set aside, below the
// list: what was added, removed and given other types.
function renderUnsaved(diff) {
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
const syncCheck = new SyncCheck((params) => call('check', params, SYNC_API), () => {
  showSyncNotice();
  renderList();
});

// Beside Save: the folders added here that the media server cannot index.
function showSyncNotice() {
  const flagged = edits.folders.filter((entry) => entry.unsaved && syncCheck.noteOf(entry));
  const notice = $('sync-notice');
  notice.hidden = flagged.length === 0;
  showText(notice, flagged.length === 0 ? '' : 'The media server cannot index ' +
    (flagged.length === 1 ? 'the folder ' : count(flagged.length) + ' of the folders added: ') +
    someOf(flagged.map((entry) => named(entry.path)), 5) + ' (the reason is beside ' +
    (flagged.length === 1 ? 'it' : 'each') + '). The list can hold ' +
    (flagged.length === 1 ? 'it' : 'them') + ', but the media server would leave ' +
    (flagged.length === 1 ? 'it' : 'them') + ' out.');
}

// ---- Actions ---------------------------------------------------------------

let busy = false;

function setBusy(on) {
  busy = on;
  for (const id of ['save', 'reload', 'conflict-reload', 'history-open']) setOff($(id), on);
}

// The share names, for the checks; null (no check) when the server has no
// folder browser.
async function loadShares() {
  try {
    const data = await call('list', {}, BROWSE_API);
    state.shares = new Set(data.folders.map((share) => share.name));
    $('browse-open').hidden = false;
  } catch (error) {
    state.shares = null;
    if (error.code === 101) $('browse-open').hidden = true;
  }
}

// History… only where the server keeps a history.
async function probeHistory() {
  try {
    await call('list', { limit: 1 }, HISTORY_API);
    $('history-open').hidden = false;
  } catch (error) {
    if (error.code === 101) $('history-open').hidden = true;
  }
}

// Loads the list and shows `done` (text, or a function of the list's
// revision that gives it). When the keyboard was on something the load hid
// (the token form, the conflict), it goes to `focusAfter`.
async function load(done, focusAfter) {
  setBusy(true);
  showStatus('Loading…');
  try {
    const { data, etag } = await callReply('get');
    takeList(data.folders);
    state.revision = etag;
    state.problems.clear();
    state.checked = false;
    state.refusal = null;
    $('conflict').hidden = true;
    $('token-section').hidden = true;
    clearErrors();
    await Promise.all([loadShares(), probeHistory()]);
    state.sync = await loadSyncStatus(call);
    showSyncStatus(state.sync);
    edited();
    const n = edits.folders.length;
    const outcome = typeof done === 'function';
    showStatus(outcome ? done(etag)
      : done || 'Loaded ' + count(n) + (n === 1 ? ' folder.' : ' folders.'), outcome);
    const active = document.activeElement;
    if (focusAfter && (!active || active === document.body || active.closest('[hidden]'))) {
      focusAfter.focus();
    }
  } catch (error) {
    showError(error);
  } finally {
    setBusy(false);
  }
}

// Shows the problems that stop a save; true when there are none.
function checkBeforeSave() {
  state.checked = true;
  checkAll();
  renderList();
  if (state.problems.size === 0) return true;
  const rows = [...state.problems.keys()].map((i) => count(i + 1));
  showSaveError('Not saved: ' + (rows.length === 1 ? 'row ' + rows[0] + ' needs'
    : 'rows ' + someOf(rows, 10) + ' need') + ' fixing first (see the message ' +
    'under each folder).');
  showStatus('Not saved.', true);
  showRow(state.problems.keys().next().value);
  return false;
}

// Sends the list being edited, applied only while the server's list is the
// one this page loaded; resolves with the reply (callApiReply), throws the
// server's refusal (error.conflict: someone else saved since).
function sendList() {
  return callReply('set', { folders: edits.folders.map(toSent) }, state.revision);
}

// Shows the list after a write that made `version` (0: the server keeps no
// history) with revision `etag`: `what` ("Saved", "Restored version 3"),
// and whether the list shown is that one.
function loadWritten(what, version, etag) {
  const made = version > 0 ? what + ' as version ' + version + '.' : what + '.';
  return load((revision) => made + (revision === etag
    ? ' The list below is the one the server stored.'
    : ' The list has been changed again since; the list below is the one on the server now.'));
}

// A save stopped because the list changed on the server.
function showConflict() {
  $('conflict').hidden = false;
  showStatus('Not saved.', true);
  $('conflict-reload').focus();
}

async function save() {
  if (busy) return;
  clearErrors();
  state.refusal = null;
  renderList();  // the last refusal's message goes at once
  setBusy(true);
  showStatus('Saving…', true);
  let reply;
  try {
    await nextPaint();
    if (!checkBeforeSave()) return;
    await syncCheck.check(edits.folders.filter((entry) => entry.unsaved));
    await nextPaint();  // the check and the sending in tasks of their own
    reply = await sendList();
  } catch (error) {
    if (error.conflict) showConflict(); else refused(error);
    return;
  } finally {
    setBusy(false);
  }
  $('unsaved').hidden = true;  // what it held is saved, or was given up
  await loadWritten('Saved', reply.version, reply.etag);
}

// A save that failed: the reason beside the row it names, else by Save.
function refused(error) {
  showStatus('Not saved.', true);
  if (error.code === 107) {
    showError(error);
    return;
  }
  const index = error.entry;
  if (index !== undefined && index >= 0 && index < edits.folders.length) {
    const reason = String(error.serverMessage || 'refused by the server')
        .replace(/^entry \d+: /, '');
    state.refusal = {
      index,
      message: 'Row ' + count(index + 1) + ', ' + named(edits.folders[index].path) +
               ': not saved: ' + named(reason) + ' (error ' + error.code + ').',
    };
    showSaveError('Not saved: the server refused row ' + count(index + 1) +
                  ' (see the message under it). The saved list is unchanged.');
    showRow(index);
    return;
  }
  showSaveError(describe(error));
  $('save-error').scrollIntoView({ block: 'center' });
  $('save-error').focus({ preventScroll: true });
}

// Adds `path` as a new entry and shows its row; false, with a message, when
// it is listed.
function addPath(path) {
  $('add-error').hidden = true;
  const twin = edits.twinOf(path);
  if (twin >= 0) {
    showText($('add-error'), 'The folder ' + named(path) + ' is listed already (row ' +
                                 count(twin + 1) + ').');
    $('add-error').hidden = false;
    return false;
  }
  const entry = edits.add(path);
  syncCheck.check([entry]);
  state.refusal = null;
  table.membershipChanged();
  edited();
  table.reveal(edits.folders.length - 1);
  renderList();
  table.partsOf(edits.folders.length - 1).row.scrollIntoView({ block: 'nearest' });
  showStatus('Added ' + named(path) + '. Choose its media types, then save.');
  return true;
}

function addFolder(event) {
  event.preventDefault();
  const input = $('new-path');
  const path = input.value.trim();
  if (path === '') {
    $('add-error').textContent = 'Enter the folder path first, such as /photo/2024, ' +
                                 'or pick one with Browse.';
    $('add-error').hidden = false;
    input.focus();
    return;
  }
  if (addPath(path)) input.value = '';
  input.focus();
}

let browser = null;

async function browse() {
  if (!browser) {
    browser = new FolderBrowser((params) => call('list', params, BROWSE_API), describe);
  }
  const chosen = await browser.choose($('new-path').value.trim(), edits.listedPaths());
  if (chosen === null) return;
  if (addPath(chosen)) {
    $('new-path').value = '';
    showRow(edits.folders.length - 1, 'nearest');
  }
}

async function discard() {
  if (busy) return;
  if (isDirty() && !(await confirmAction(
      'Discard your changes?',
      'The list will be loaded again from the server, and the changes you made ' +
      'since it was loaded are lost.',
      'Discard changes', 'Keep editing'))) {
    return;
  }
  load('Reloaded. Your changes were discarded.');
}

let historyDialog = null;

// The History dialog; after a restore, the restored list, and the edits
// this page held set aside below it.
async function openHistory() {
  if (busy) return;
  if (!historyDialog) {
    historyDialog = new HistoryDialog(
      (method, params, ifMatch) => callReply(method, params, ifMatch, HISTORY_API), describe);
  }
  const restored = await historyDialog.open(isDirty);
  if (!restored) return;
  if (isDirty()) renderUnsaved(edits.changes());
  await loadWritten('Restored version ' + restored.from, restored.id, restored.etag);
}

function reloadAfterConflict() {
  if (busy) return;
  renderUnsaved(edits.changes());
  load('Reloaded the current list. The changes you had made are shown below it.', $('unsaved'));
}

function start() {
  $('token-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const token = $('token-input').value.trim();
    if (token === '') return;
    sessionStorage.setItem(TOKEN_KEY, token);
    state.token = token;
    if (isDirty()) {
      // A token that changed under the user's edits: they stay, and Save
      // stores them (against the list they were made on).
      $('token-section').hidden = true;
      clearErrors();
      showStatus('Took the new access token. Your changes are kept: Save stores them.');
      $('save').focus();
      return;
    }
    load(undefined, $('folders-heading'));
  });
  $('filter-form').addEventListener('submit', (event) => event.preventDefault());
  $('filter').addEventListener('input', () => {
    table.setFilter($('filter').value);
    renderList();
  });
  $('page-prev').addEventListener('click', () => turnPage($('page-prev'), -1));
  $('page-next').addEventListener('click', () => turnPage($('page-next'), 1));
  $('add-form').addEventListener('submit', addFolder);
  $('browse-open').addEventListener('click', browse);
  $('save').addEventListener('click', save);
  $('reload').addEventListener('click', discard);
  $('history-open').addEventListener('click', openHistory);
  $('skip-to-actions').addEventListener('click', (event) => {
    event.preventDefault();
    $('save').scrollIntoView({ block: 'center' });
    $('save').focus({ preventScroll: true });
  });
  $('conflict-reload').addEventListener('click', reloadAfterConflict);
  $('unsaved-dismiss').addEventListener('click', () => {
    $('unsaved').hidden = true;
    $('folders-heading').focus();
  });
  $('confirm-yes').addEventListener('click', () => $('confirm').close('yes'));
  $('confirm-no').addEventListener('click', () => $('confirm').close('no'));
  window.addEventListener('beforeunload', (event) => {
    if (isDirty()) event.preventDefault();
  });
  window.addEventListener('hashchange', tokenLinkOpened);

  state.token = tokenFromAddress() || sessionStorage.getItem(TOKEN_KEY);
  if (state.token) load(); else askForToken();
}

start();
