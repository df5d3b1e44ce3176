// Loading the list: the list from "get" with its revision, the share names
// for the checks, whether the server keeps a history, and what the media
// sync last did; then what the load, or the write before it, came to.
import { edited, takeList } from './list_view.js';
import { loadSyncStatus, showSyncStatus } from './media_sync_status.js';
import { loadedLine, writtenLine } from './page_sentences.js';
import {
  $, BROWSE_API, call, callReply, edits, HISTORY_API, setBusy, state,
} from './page_state.js';
import { clearErrors, showError, showStatus } from './status_line.js';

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
export async function load(done, focusAfter) {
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
    const outcome = typeof done === 'function';
    showStatus(outcome ? done(etag) : done || loadedLine(edits.folders.length), outcome);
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

// Shows the list after a write that made `version` (0: the server keeps no
// history) with revision `etag`: `what` ("Saved", "Restored version 3"),
// and whether the list shown is that one.
export function loadWritten(what, version, etag) {
  return load((revision) => writtenLine(what, version, etag, revision));
}
