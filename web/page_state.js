// What the page's parts share: the API names, the state of the page, the
// list being edited, the calls with the user's token, and the busy mark
// that keeps two actions from running at once.
import { ListEdits } from './list_edits.js';
import { callApiReply } from './webapi.js';
import { setOff } from './dialogs.js';

export const API = 'ZAVI.Core.MediaIndexing.IndexFolder';
export const BROWSE_API = 'ZAVI.Core.Share.Browse';
export const HISTORY_API = 'ZAVI.Core.MediaIndexing.IndexFolder.History';
export const SYNC_API = 'ZAVI.Core.MediaIndexing.Sync';

export const state = {
  token: null,
  revision: null, // ETag of the list as loaded, sent back as If-Match
  shares: null,   // Set of share names, null when unknown
  problems: new Map(),  // row index -> message that stops the save
  pathClauses: new Map(), // row index -> what is wrong with its path (folder_paths.js)
  checked: false, // problems were shown: check again on every edit
  refusal: null,  // {index, message}: the row a refused save named
  sync: null,     // what the media sync last did, or null (media_sync_status.js)
  busy: false,    // a load or save runs: the buttons that start one are off
};

// The list being edited (edits.folders), and the edits made (list_edits.js).
export const edits = new ListEdits();

export const $ = (id) => document.getElementById(id);

// A call's data, ETag and version (callApiReply).
export const callReply = (method, params, ifMatch, api = API) =>
  callApiReply(state.token, api, method, params, ifMatch);
export const call = async (method, params, api = API) =>
  (await callReply(method, params, undefined, api)).data;

export function setBusy(on) {
  state.busy = on;
  for (const id of ['save', 'reload', 'conflict-reload', 'history-open']) setOff($(id), on);
}
