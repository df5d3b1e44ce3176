// The index folder settings page: lists the folders from "get", lets the
// user edit them, and saves the whole list with "set" unless someone else
// changed it since it was loaded.
'use strict';

const API = 'ZAVI.Core.MediaIndexing.IndexFolder';
const TYPES = ['photo', 'music', 'video'];
const TOKEN_KEY = 'zavi.webapi.token';

const state = {
  token: null,
  loaded: null,  // the list as loaded, in canonical text, to spot changes
  folders: [],   // the list being edited
};

const $ = (id) => document.getElementById(id);

// ---- Talking to the server -------------------------------------------------

class CallError extends Error {
  constructor(kind, code, message) {
    super(message || kind);
    this.kind = kind;  // 'connection', 'http', 'host' or 'module'
    this.code = code;
  }
}

// Calls `method` with `params`; the reply's data, or a CallError.
async function call(method, params) {
  let res;
  try {
    res = await fetch('/webapi', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'Authorization': 'Bearer ' + state.token,
      },
      body: JSON.stringify({ api: API, version: 1, method, params: params || {} }),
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
  throw new CallError(code >= 1000 ? 'module' : 'host', code, error.message);
}

const MESSAGES = {
  2800: 'The folder list could not be saved, and the saved list is unchanged. ' +
        'Either the server refused the list (each path must start with a share, ' +
        'such as /photo/2024, and may not contain "..") or it could not write it ' +
        '(see the server\'s log).',
  2801: 'The server received no folder list to save.',
  100: 'The server could not read the request.',
  101: 'This server does not offer the index folder settings.',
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
  let text = MESSAGES[error.code] ||
             'The server reported an error it did not explain.';
  if (error.code === 104 && error.message) text += ' It said: ' + error.message;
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

function clearError() {
  $('error').hidden = true;
  $('error').textContent = '';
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

function updateDirty() {
  $('dirty').hidden = !isDirty();
}

function badge(text, kind) {
  const span = document.createElement('span');
  span.className = 'badge ' + kind;
  span.textContent = text;
  return span;
}

function renderRow(entry, index) {
  const row = document.createElement('tr');
  const name = entry.path === undefined ? '(no path)' : String(entry.path);

  const pathCell = document.createElement('th');
  pathCell.scope = 'row';
  const code = document.createElement('code');
  code.textContent = name;
  pathCell.append(code);
  row.append(pathCell);

  const types = Array.isArray(entry.types) ? entry.types : [];
  for (const type of TYPES) {
    const cell = document.createElement('td');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = types.includes(type);
    box.setAttribute('aria-label', type + ' in ' + name);
    box.addEventListener('change', () => {
      const now = new Set(Array.isArray(entry.types) ? entry.types : []);
      if (box.checked) now.add(type); else now.delete(type);
      entry.types = TYPES.filter((t) => now.has(t));
      updateDirty();
    });
    cell.append(box);
    row.append(cell);
  }

  const status = document.createElement('td');
  if (entry.unsaved) status.append(badge('Not saved yet', 'new'));
  else if (entry.exist === false) status.append(badge('Missing on disk', 'missing'));
  else if (entry.exist === true) status.append(badge('On disk', 'present'));
  if (entry.default === true) status.append(badge('Default', 'default'));
  row.append(status);

  const actions = document.createElement('td');
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', 'Remove ' + name);
  remove.addEventListener('click', () => {
    state.folders.splice(index, 1);
    render();
    showStatus('Removed ' + name + '. Save to keep the change.');
    // Keep the keyboard user in the table.
    const buttons = document.querySelectorAll('#folders tbody button');
    (buttons[Math.min(index, buttons.length - 1)] || $('new-path')).focus();
  });
  actions.append(remove);
  row.append(actions);
  return row;
}

function render() {
  const body = document.querySelector('#folders tbody');
  body.replaceChildren(...state.folders.map(renderRow));
  $('empty').hidden = state.folders.length !== 0;
  $('folders-section').hidden = false;
  updateDirty();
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

async function load(done) {
  setBusy(true);
  showStatus('Loading…');
  try {
    const data = await call('get');
    state.folders = data.folders;
    state.loaded = listText(state.folders);
    $('conflict').hidden = true;
    $('token-section').hidden = true;
    clearError();
    render();
    const count = state.folders.length;
    showStatus(done || 'Loaded ' + count + (count === 1 ? ' folder.' : ' folders.'));
  } catch (error) {
    showError(error);
  } finally {
    setBusy(false);
  }
}

async function save() {
  if (busy) return;
  clearError();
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
    showError(error);
    return;
  } finally {
    setBusy(false);
  }
  await load('Saved. The list below is the one the server stored.');
}

function addFolder(event) {
  event.preventDefault();
  const input = $('new-path');
  const path = input.value.trim();
  clearError();
  if (path === '') {
    showError('Enter the folder path first, such as /photo/2024.');
    input.focus();
    return;
  }
  if (state.folders.some((entry) => entry.path === path)) {
    showError('The folder ' + path + ' is listed already.');
    input.focus();
    return;
  }
  state.folders.push({ path, types: [], unsaved: true });
  input.value = '';
  render();
  showStatus('Added ' + path + '. Choose its media types, then save.');
  input.focus();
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
  $('save').addEventListener('click', save);
  $('reload').addEventListener('click', () => load());
  $('conflict-reload').addEventListener('click', reloadAfterConflict);
  $('unsaved-dismiss').addEventListener('click', () => {
    $('unsaved').hidden = true;
  });
  window.addEventListener('beforeunload', (event) => {
    if (isDirty()) event.preventDefault();
  });

  state.token = readToken();
  if (state.token) load(); else askForToken();
}

document.addEventListener('DOMContentLoaded', start);
