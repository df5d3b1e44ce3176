// The index folder settings page: lists the folders from "get", lets the
// user edit them (typing a path or picking a folder with the browser),
// checks the list, and saves it whole with "set" unless someone else
// changed it since it was loaded.
import { FolderBrowser } from './browse_dialog.js';
import { confirmAction } from './dialogs.js';
import { canonicalPath, checkList } from './folder_paths.js';
import { loadSyncStatus, showSyncStatus, syncReason } from './media_sync_status.js';

const API = 'ZAVI.Core.MediaIndexing.IndexFolder';
const BROWSE_API = 'ZAVI.Core.Share.Browse';
const TYPES = ['photo', 'music', 'video'];
const TYPE_LABELS = { photo: 'Photo', music: 'Music', video: 'Video' };
const TOKEN_KEY = 'zavi.webapi.token';

const state = {
  token: null,
  loaded: null,   // the list as loaded, in canonical text, to spot changes
  folders: [],    // the list being edited
  shares: null,   // Set of share names, null when unknown
  problems: new Map(),  // row index -> message that stops the save
  checked: false, // problems were shown: check again on every edit
  refusal: null,  // {index, message}: the row a refused save named
};

const $ = (id) => document.getElementById(id);

// ---- Talking to the server -------------------------------------------------

class CallError extends Error {
  constructor(kind, code, message, entry) {
    super(message || kind);
    this.kind = kind;  // 'connection', 'http', 'host' or 'module'
    this.code = code;
    this.serverMessage = message;
    this.entry = entry;
  }
}

// Calls `method` of `api` with `params`; the reply's data, or a CallError.
async function call(method, params, api = API) {
  let res;
  try {
    res = await fetch('/webapi', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'Authorization': 'Bearer ' + state.token,
      },
      body: JSON.stringify({ api, version: 1, method, params: params || {} }),
      cache: 'no-store',
      credentials: 'omit',
    });
  } catch (e) {
    throw new CallError('connection', 0);
  }
  let reply;
  try {
    reply = await res.json();
  } catch (e) {
    throw new CallError('http', res.status);
  }
  if (reply && reply.ok === true) return reply.data;
  const error = (reply && reply.error) || {};
  const code = Number(error.code) || res.status;
  const message = typeof error.message === 'string' ? error.message : undefined;
  const entry = Number.isInteger(error.entry) ? error.entry : undefined;
  throw new CallError(code >= 1000 ? 'module' : 'host', code, message, entry);
}

const MESSAGES = {
  2800: 'The folder list could not be saved, and the saved list is unchanged. ' +
        'Either the server refused the list (each path must start with a share, ' +
        'such as /photo/2024, and may not contain "..") or it could not write it ' +
        '(see the server\'s log).',
  2801: 'The server received no folder list to save.',
  3001: 'The folder browser was asked for a path it cannot read.',
  3002: 'There is no such share.',
  3003: 'There is no such folder in the share.',
  3004: 'The server may not read this folder.',
  100: 'The server could not read the request.',
  101: 'This server does not offer this part of the settings.',
  102: 'This server does not offer this version of the index folder settings.',
  103: 'This server does not offer this operation on index folders.',
  104: 'The server failed while handling the request.',
  105: 'The server\'s index folder module gave no answer.',
  106: 'The server could not load its index folder module.',
  107: 'The access token is missing or wrong. Enter the token from the file ' +
       'webapi.token in the server\'s state directory.',
  108: 'The folder list is too large to send.',
  109: 'The server does not know the address the page called.',
};

// A sentence for the user, with the code.
function describe(error) {
  if (error.kind === 'connection') {
    return 'The connection to the server was lost. Check that the server is ' +
           'running, then try again.';
  }
  if (error.kind === 'http') {
    return 'The server answered with something the page cannot read ' +
           '(HTTP ' + error.code + ').';
  }
  let text;
  if (error.code === 2800 && error.serverMessage) {
    text = 'The folder list was not saved, and the saved list is unchanged: ' +
           error.serverMessage + '.';
  } else if (error.code >= 3001 && error.code <= 3004 && error.serverMessage) {
    text = error.serverMessage.charAt(0).toUpperCase() + error.serverMessage.slice(1) + '.';
  } else {
    text = MESSAGES[error.code] || 'The server reported an error it did not explain.';
    if (error.code === 104 && error.serverMessage) text += ' It said: ' + error.serverMessage;
  }
  return text + ' (error ' + error.code + ')';
}

// ---- Messages --------------------------------------------------------------

function showStatus(text) {
  $('status').textContent = text;
}

function showError(error) {
  const box = $('error');
  box.textContent = typeof error === 'string' ? error : describe(error);
  box.hidden = false;
  showStatus('');
  if (error.code === 107) askForToken();
}

// A failed save, next to the Save button.
function showSaveError(text) {
  $('save-error').textContent = text;
  $('save-error').hidden = false;
}

function clearErrors() {
  for (const id of ['error', 'save-error', 'add-error']) {
    $(id).hidden = true;
    $(id).textContent = '';
  }
}

// ---- The token -------------------------------------------------------------

// Takes the token from "#token=..." (and removes it from the address), else
// from this tab's storage.
function readToken() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  const given = fragment.get('token');
  if (given) {
    sessionStorage.setItem(TOKEN_KEY, given);
    history.replaceState(null, '', location.pathname + location.search);
  }
  return sessionStorage.getItem(TOKEN_KEY);
}

function askForToken() {
  sessionStorage.removeItem(TOKEN_KEY);
  state.token = null;
  $('token-section').hidden = false;
  $('token-input').value = '';
  $('token-input').focus();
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

// JSON text with members in sorted order, so that equal lists compare equal.
function canonical(value) {
  if (Array.isArray(value)) return '[' + value.map(canonical).join(',') + ']';
  if (value && typeof value === 'object') {
    return '{' + Object.keys(value).sort()
        .map((k) => JSON.stringify(k) + ':' + canonical(value[k])).join(',') + '}';
  }
  return JSON.stringify(value);
}

const listText = (folders) => canonical(folders.map(toSent));

function isDirty() {
  return state.loaded !== null && listText(state.folders) !== state.loaded;
}

// After every edit: the unsaved mark, the Default notice, and the checks
// again once they were shown.
function edited() {
  $('dirty').hidden = !isDirty();
  const defaults = state.folders.filter((entry) => entry.default === true);
  const notice = $('default-notice');
  notice.hidden = defaults.length === 0;
  notice.textContent = defaults.length === 0 ? '' :
    'Saving removes the Default mark from ' +
    (defaults.length === 1 ? 'the folder ' : defaults.length + ' folders: ') +
    defaults.map((entry) => String(entry.path)).join(', ') + '. The mark only ' +
    'tells the folders the server set up by itself; a list you save is your ' +
    'own, so the server stores every folder in it as not default. The folders ' +
    'and their media types stay as they are.';
  if (state.checked) {
    const before = [...state.problems.values()].join('\n');
    setProblems(checkList(state.folders, state.shares));
    if ([...state.problems.values()].join('\n') !== before) render();
  }
}

function setProblems(problems) {
  state.problems = new Map(problems.map((p) => [p.index, p.message]));
}

function badge(text, kind) {
  const span = document.createElement('span');
  span.className = 'badge ' + kind;
  span.textContent = text;
  return span;
}

// `path` with a line-break chance after each "/", so that it wraps there.
function pathCode(path) {
  const code = document.createElement('code');
  String(path).split('/').forEach((part, i, parts) => {
    code.append(part + (i < parts.length - 1 ? '/' : ''));
    if (i < parts.length - 1) code.append(document.createElement('wbr'));
  });
  return code;
}

function renderRow(entry, index) {
  const row = document.createElement('tr');
  row.dataset.index = String(index);
  const name = entry.path === undefined ? '(no path)' : String(entry.path);
  const problem = state.problems.get(index) ||
      (state.refusal && state.refusal.index === index ? state.refusal.message : '');
  const problemId = 'problem-' + index;

  const pathCell = document.createElement('th');
  pathCell.scope = 'row';
  pathCell.append(pathCode(name));
  if (problem) {
    row.className = 'has-problem';
    const text = document.createElement('p');
    text.className = 'row-problem';
    text.id = problemId;
    text.textContent = problem;
    pathCell.append(text);
  }
  row.append(pathCell);

  const types = Array.isArray(entry.types) ? entry.types : [];
  for (const type of TYPES) {
    const cell = document.createElement('td');
    cell.className = 'type';
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = types.includes(type);
    box.setAttribute('aria-label', type + ' in ' + name);
    if (problem) box.setAttribute('aria-describedby', problemId);
    box.addEventListener('change', () => {
      const now = new Set(Array.isArray(entry.types) ? entry.types : []);
      if (box.checked) now.add(type); else now.delete(type);
      entry.types = TYPES.filter((t) => now.has(t));
      edited();
    });
    const text = document.createElement('span');
    text.className = 'type-name';
    text.textContent = TYPE_LABELS[type];
    label.append(box, text);
    cell.append(label);
    row.append(cell);
  }

  const status = document.createElement('td');
  status.className = 'marks';
  if (entry.unsaved) status.append(badge('Not saved yet', 'new'));
  else if (entry.exist === false) status.append(badge('Missing on disk', 'missing'));
  else if (entry.exist === true) status.append(badge('On disk', 'present'));
  if (entry.default === true) status.append(badge('Default', 'default'));
  const why = entry.unsaved ? '' : syncReason(state.sync, entry.path);
  if (why) status.append(badge(why, 'missing'));
  row.append(status);

  const actions = document.createElement('td');
  actions.className = 'row-actions';
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'remove';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', 'Remove ' + name);
  remove.addEventListener('click', () => {
    state.folders.splice(index, 1);
    state.refusal = null;
    if (state.checked) setProblems(checkList(state.folders, state.shares));
    else state.problems.clear();
    render();
    showStatus('Removed ' + name + '. Save to keep the change.');
    // Keep the keyboard user in the table.
    const buttons = document.querySelectorAll('#folders tbody button.remove');
    (buttons[Math.min(index, buttons.length - 1)] || $('new-path')).focus();
  });
  actions.append(remove);
  row.append(actions);
  return row;
}

function render() {
  const body = document.querySelector('#folders tbody');
  // The rows are made anew: the keyboard stays on the same control.
  const active = body.contains(document.activeElement)
    ? document.activeElement.getAttribute('aria-label') : null;
  body.replaceChildren(...state.folders.map(renderRow));
  if (active !== null) {
    const again = body.querySelector('[aria-label="' + CSS.escape(active) + '"]');
    if (again) again.focus();
  }
  $('empty').hidden = state.folders.length !== 0;
  showSyncStatus(state.sync);
  $('folders-section').hidden = false;
  edited();
}

function rowElement(index) {
  return document.querySelector('#folders tbody tr[data-index="' + index + '"]');
}

// Brings row `index` into view and puts the keyboard on it.
function showRow(index) {
  const row = rowElement(index);
  if (!row) return;
  row.scrollIntoView({ block: 'center' });
  const target = row.querySelector('input, button');
  if (target) target.focus({ preventScroll: true });
}

function renderUnsaved(folders) {
  const list = $('unsaved-list');
  list.replaceChildren(...folders.map((entry) => {
    const item = document.createElement('li');
    const types = Array.isArray(entry.types) && entry.types.length
      ? entry.types.join(', ') : 'no media types';
    item.textContent = String(entry.path) + ': ' + types;
    return item;
  }));
  $('unsaved').hidden = false;
}

// ---- Actions ---------------------------------------------------------------

let busy = false;

function setBusy(on) {
  busy = on;
  for (const id of ['save', 'reload', 'conflict-reload']) $(id).disabled = on;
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

async function load(done) {
  setBusy(true);
  showStatus('Loading…');
  try {
    const data = await call('get');
    state.folders = data.folders;
    state.loaded = listText(state.folders);
    state.problems.clear();
    state.checked = false;
    state.refusal = null;
    $('conflict').hidden = true;
    $('token-section').hidden = true;
    clearErrors();
    await loadShares();
    state.sync = await loadSyncStatus(call);
    render();
    const count = state.folders.length;
    showStatus(done || 'Loaded ' + count + (count === 1 ? ' folder.' : ' folders.'));
  } catch (error) {
    showError(error);
  } finally {
    setBusy(false);
  }
}

// Shows the problems that stop a save; true when there are none.
function checkBeforeSave() {
  state.checked = true;
  setProblems(checkList(state.folders, state.shares));
  render();
  if (state.problems.size === 0) return true;
  const rows = [...state.problems.keys()].map((i) => i + 1);
  showSaveError('Not saved: ' + (rows.length === 1 ? 'row ' + rows[0] + ' needs'
    : 'rows ' + rows.join(', ') + ' need') + ' fixing first (see the message ' +
    'under each folder).');
  showStatus('Not saved.');
  showRow(rows[0] - 1);
  return false;
}

async function save() {
  if (busy) return;
  clearErrors();
  state.refusal = null;
  if (!checkBeforeSave()) return;
  setBusy(true);
  showStatus('Saving…');
  try {
    // Another administrator may have saved since this page loaded.
    const current = await call('get');
    if (listText(current.folders) !== state.loaded) {
      $('conflict').hidden = false;
      showStatus('Not saved.');
      $('conflict-reload').focus();
      return;
    }
    await call('set', { folders: state.folders.map(toSent) });
  } catch (error) {
    refused(error);
    return;
  } finally {
    setBusy(false);
  }
  await load('Saved. The list below is the one the server stored.');
}

// A save that failed: the reason beside the row it names, else by Save.
function refused(error) {
  showStatus('Not saved.');
  if (error.code === 107) {
    showError(error);
    return;
  }
  const index = error.entry;
  if (index !== undefined && index >= 0 && index < state.folders.length) {
    const reason = String(error.serverMessage || 'refused by the server')
        .replace(/^entry \d+: /, '');
    state.refusal = {
      index,
      message: 'Row ' + (index + 1) + ', ' + String(state.folders[index].path) +
               ': not saved: ' + reason + ' (error ' + error.code + ').',
    };
    render();
    showSaveError('Not saved: the server refused row ' + (index + 1) +
                  ' (see the message under it). The saved list is unchanged.');
    showRow(index);
    return;
  }
  showSaveError(describe(error));
  $('save-error').scrollIntoView({ block: 'center' });
  $('save-error').focus({ preventScroll: true });
}

function listedPaths() {
  return new Set(state.folders.filter((entry) => typeof entry.path === 'string')
    .map((entry) => canonicalPath(entry.path)));
}

// Adds `path` as a new entry; false, with a message, when it is listed.
function addPath(path) {
  $('add-error').hidden = true;
  const twin = state.folders.findIndex((entry) =>
    typeof entry.path === 'string' && canonicalPath(entry.path) === canonicalPath(path));
  if (twin >= 0) {
    $('add-error').textContent = 'The folder ' + path + ' is listed already (row ' +
                                 (twin + 1) + ').';
    $('add-error').hidden = false;
    return false;
  }
  state.folders.push({ path, types: [], unsaved: true });
  state.refusal = null;
  render();
  showStatus('Added ' + path + '. Choose its media types, then save.');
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
  const chosen = await browser.choose($('new-path').value.trim(), listedPaths());
  if (chosen === null) return;
  if (addPath(chosen)) {
    $('new-path').value = '';
    const box = rowElement(state.folders.length - 1).querySelector('input');
    box.focus();
    box.scrollIntoView({ block: 'nearest' });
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

function reloadAfterConflict() {
  renderUnsaved(state.folders);
  load('Reloaded the current list. Your unsaved version is shown below it.');
}

function start() {
  $('token-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const token = $('token-input').value.trim();
    if (token === '') return;
    sessionStorage.setItem(TOKEN_KEY, token);
    state.token = token;
    load();
  });
  $('add-form').addEventListener('submit', addFolder);
  $('browse-open').addEventListener('click', browse);
  $('save').addEventListener('click', save);
  $('reload').addEventListener('click', discard);
  $('conflict-reload').addEventListener('click', reloadAfterConflict);
  $('unsaved-dismiss').addEventListener('click', () => {
    $('unsaved').hidden = true;
  });
  $('confirm-yes').addEventListener('click', () => $('confirm').close('yes'));
  $('confirm-no').addEventListener('click', () => $('confirm').close('no'));
  window.addEventListener('beforeunload', (event) => {
    if (isDirty()) event.preventDefault();
  });

  state.token = readToken();
  if (state.token) load(); else askForToken();
}

start();
