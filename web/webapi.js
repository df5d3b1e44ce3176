// Calls to the host's /webapi with the page's token, and the words for
// what went wrong (the server's own words set apart as a name, words.js).
import { named } from './words.js';

export class CallError extends Error {
  constructor(kind, code, message, entry, conflict) {
    super(message || kind);
    this.kind = kind;  // 'connection', 'http', 'host' or 'module'
    this.code = code;
    this.serverMessage = message;
    this.entry = entry;
    this.conflict = conflict === true;  // the If-Match sent did not hold
  }
}

// Calls `method` of `api` with `params`, sending `token`, and `ifMatch` (an
// ETag as a reply gave it) when given. Resolves with the reply's data, its
// ETag (the revision of the list the call read or wrote) and its version
// (the history id of the list it wrote, 0 none); throws a CallError.
export async function callApiReply(token, api, method, params, ifMatch) {
  const headers = {
    'Content-Type': 'application/json',
    'Authorization': 'Bearer ' + token,
  };
  if (ifMatch) headers['If-Match'] = ifMatch;
  let res;
  try {
    res = await fetch('/webapi', {
      method: 'POST',
      headers,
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
  if (reply && reply.ok === true) {
    return {
      data: reply.data,
      etag: res.headers.get('ETag'),
      version: Number(res.headers.get('X-Version')) || 0,
    };
  }
  const error = (reply && reply.error) || {};
  const code = Number(error.code) || res.status;
  const message = typeof error.message === 'string' ? error.message : undefined;
  const entry = Number.isInteger(error.entry) ? error.entry : undefined;
  throw new CallError(code >= 1000 ? 'module' : 'host', code, message, entry,
                      res.status === 412);
}

// The same, for the data alone.
export async function callApi(token, api, method, params) {
  return (await callApiReply(token, api, method, params)).data;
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
  3101: 'The server no longer keeps this version of the list: it keeps the ' +
        'newest ones only. Open the history again to see those it keeps.',
  3102: 'The server could not read which version was asked for.',
  3103: 'The server refused to restore this version, and the list is unchanged.',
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
export function describe(error) {
  if (error.kind === 'connection') {
    return 'The connection to the server was lost. Check that the server is ' +
           'running, then try again.';
  }
  if (error.kind === 'http') {
    return 'The server answered with something the page cannot read ' +
           '(HTTP ' + error.code + ').';
  }
  let text;
  const said = error.serverMessage === undefined ? undefined : named(error.serverMessage.replace(/\.$/, ''));
  if (error.code === 2800 && error.serverMessage) {
    text = 'The folder list was not saved, and the saved list is unchanged: ' +
           said + '.';
  } else if (error.code === 108 && error.serverMessage) {
    text = 'The folder list is too large for the server to take, and nothing was saved. ' +
           'The server said: ' + said + '.';
  } else if (error.code === 3103 && error.serverMessage) {
    text = 'The version was not restored, and the list is unchanged: ' + said + '.';
  } else if (error.code >= 3001 && error.code <= 3004 && error.serverMessage) {
    const m = error.serverMessage;
    text = named(m.charAt(0).toUpperCase() + m.slice(1).replace(/\.$/, '')) + '.';
  } else {
    text = MESSAGES[error.code] || 'The server reported an error it did not explain.';
    if (error.code === 104 && error.serverMessage) text += ' It said: ' + said + '.';
  }
  return text + ' (error ' + error.code + ')';
}
