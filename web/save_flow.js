// Saving the list: the checks shown first, the media sync asked about the
// folders added, the whole list sent with "set" only while the server's
// list is the one loaded (If-Match), and the outcome: the list stored, a
// conflict, or the server's refusal beside the row it names.
import { loadWritten } from './load_flow.js';
import { checkAll, renderList, showRow, syncCheck } from './list_view.js';
import { notSavedRows, refusalOf, toSent } from './page_sentences.js';
import { $, callReply, edits, setBusy, state } from './page_state.js';
import {
  clearErrors, nextPaint, showError, showSaveError, showStatus,
} from './status_line.js';
import { describe } from './webapi.js';

// Shows the problems that stop a save; true when there are none.
function checkBeforeSave() {
  state.checked = true;
  checkAll();
  renderList();
  if (state.problems.size === 0) return true;
  showSaveError(notSavedRows([...state.problems.keys()]));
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

// A save stopped because the list changed on the server.
function showConflict() {
  $('conflict').hidden = false;
  showStatus('Not saved.', true);
  $('conflict-reload').focus();
}

export async function save() {
  if (state.busy) return;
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
    const words = refusalOf(index, edits.folders[index].path, error);
    state.refusal = { index, message: words.row };
    showSaveError(words.save);
    showRow(index);
    return;
  }
  showSaveError(describe(error));
  $('save-error').scrollIntoView({ block: 'center' });
  $('save-error').focus({ preventScroll: true });
}
