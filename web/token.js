// The access token: taken from a "#token=..." link or the form, kept in
// this tab's storage (never in the address), and asked for again when the
// server refuses it.
import { $, state } from './page_state.js';

const TOKEN_KEY = 'zavi.webapi.token';

// Takes a token from "#token=..." into this tab's storage and removes it
// from the address; the token, or null when the fragment has none.
export function tokenFromAddress() {
  const given = new URLSearchParams(location.hash.slice(1)).get('token');
  if (!given) return null;
  sessionStorage.setItem(TOKEN_KEY, given);
  history.replaceState(null, '', location.pathname + location.search);
  return given;
}

// The token this tab was given last: in the address, else in its storage.
export const storedToken = () => tokenFromAddress() || sessionStorage.getItem(TOKEN_KEY);

// Keeps `token`, typed into the form, for this tab.
export function keepToken(token) {
  sessionStorage.setItem(TOKEN_KEY, token);
  state.token = token;
}

export function askForToken() {
  sessionStorage.removeItem(TOKEN_KEY);
  state.token = null;
  $('token-section').hidden = false;
  $('token-input').value = '';
  $('token-input').focus();
}
