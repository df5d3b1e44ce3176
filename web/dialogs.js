// Modal dialogs that keep the keyboard inside while open (Tab and
// Shift+Tab wrap around), close on Escape, and give focus back to where it
// was when they opened; and buttons that are off but keep the keyboard.
import { showText } from './words.js';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), [href], ' +
                  '[tabindex]:not([tabindex="-1"])';

// Opens `dialog` (a <dialog>); `focus` is the element to start on. The
// returned promise resolves with the dialog's returnValue once it closes.
export function openModal(dialog, focus) {
  const opener = document.activeElement;
  if (!dialog.dataset.trapped) {
    dialog.dataset.trapped = 'yes';
    dialog.addEventListener('keydown', (event) => {
      if (event.key !== 'Tab') return;
      const items = [...dialog.querySelectorAll(FOCUSABLE)]
          .filter((el) => el.offsetParent !== null);
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const inside = dialog.contains(document.activeElement);
      if (event.shiftKey && (!inside || document.activeElement === first)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (!inside || document.activeElement === last)) {
        event.preventDefault();
        first.focus();
      }
    });
  }
  dialog.returnValue = '';
  dialog.showModal();
  if (focus) focus.focus();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      if (opener && opener.isConnected && typeof opener.focus === 'function') {
        opener.focus();
      }
      resolve(dialog.returnValue);
    }, { once: true });
  });
}

// Asks a yes-or-no question in dialog #confirm; true for yes.
export async function confirmAction(title, text, yes, no) {
  const dialog = document.getElementById('confirm');
  document.getElementById('confirm-heading').textContent = title;
  showText(document.getElementById('confirm-text'), text);
  const yesButton = document.getElementById('confirm-yes');
  const noButton = document.getElementById('confirm-no');
  yesButton.textContent = yes;
  noButton.textContent = no;
  return (await openModal(dialog, noButton)) === 'yes';
}

// A control that is off but keeps the keyboard (a disabled button would
// drop the focus to the page); clicks on it are ignored by its handler.
export function setOff(button, off) {
  if (off) button.setAttribute('aria-disabled', 'true');
  else button.removeAttribute('aria-disabled');
}
export const isOff = (button) => button.getAttribute('aria-disabled') === 'true';
