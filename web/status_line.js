// The page's messages: the status line at the top, the outcome beside the
// buttons, and the errors (of a call, of a save, of adding a folder).
import { $ } from './page_state.js';
import { askForToken } from './token.js';
import { describe } from './webapi.js';
import { showText } from './words.js';

// The status line at the top (a live region), and, for the outcome of a
// Save or Restore, the same beside the buttons, where the user is.
export function showStatus(text, outcome = false) {
  showText($('status'), text);
  showText($('outcome'), outcome ? text : '');
}

// Lets the browser paint what the page shows now before the work that
// follows (a click's answer is on screen before a long list is sent).
export const nextPaint = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
});

export function showError(error) {
  const box = $('error');
  showText(box, typeof error === 'string' ? error : describe(error));
  box.hidden = false;
  showStatus('');
  if (error.code === 107) askForToken();
}

// A failed save, next to the Save button.
export function showSaveError(text) {
  showText($('save-error'), text);
  $('save-error').hidden = false;
}

export function clearErrors() {
  for (const id of ['error', 'save-error', 'add-error']) {
    $(id).hidden = true;
    $(id).textContent = '';
  }
}
