// The index folder settings page: lists the folders from "get", lets the
// user edit them (typing a path or picking a folder with the browser),
// checks the list, and saves it whole with "set" unless someone else
// changed it since it was loaded (If-Match); the History dialog shows and
// restores earlier versions. This file starts the page and answers its
// controls; the list (list_view.js), loading (load_flow.js), saving
// (save_flow.js), the token (token.js) and the messages (status_line.js)
// are apart.
import { FolderBrowser } from './browse_dialog.js';
import { confirmAction } from './dialogs.js';
import { HistoryDialog } from './history_dialog.js';
import { load, loadWritten } from './load_flow.js';
import {
  filterList, isDirty, renderUnsaved, showAdded, showRow, syncCheck, turnPage,
} from './list_view.js';
import { $, BROWSE_API, call, callReply, edits, HISTORY_API, state } from './page_state.js';
import { save } from './save_flow.js';
import { clearErrors, showStatus } from './status_line.js';
import { askForToken, keepToken, storedToken, tokenFromAddress } from './token.js';
import { describe } from './webapi.js';
import { count, named, showText } from './words.js';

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

// The token typed into the form.
function tokenEntered(event) {
  event.preventDefault();
  const token = $('token-input').value.trim();
  if (token === '') return;
  keepToken(token);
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
  showAdded();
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
  if (state.busy) return;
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
  if (state.busy) return;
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
  if (state.busy) return;
  renderUnsaved(edits.changes());
  load('Reloaded the current list. The changes you had made are shown below it.', $('unsaved'));
}

function start() {
  $('token-form').addEventListener('submit', tokenEntered);
  $('filter-form').addEventListener('submit', (event) => event.preventDefault());
  $('filter').addEventListener('input', () => filterList($('filter').value));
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

  state.token = storedToken();
  if (state.token) load(); else askForToken();
}

start();
