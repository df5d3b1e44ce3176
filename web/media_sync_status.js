// What the media sync (media-index-sync) last did, from the API
// "ZAVI.Core.MediaIndexing.Sync": "Media server updated at HH:MM" under the
// list, and beside each folder that it left out, why.
const SYNC_API = 'ZAVI.Core.MediaIndexing.Sync';

// The status, or null when there is none (the sync never ran, or the host
// has no such API): the page then shows nothing of it.
export async function loadSyncStatus(call) {
  try {
    const status = await call('status', {}, SYNC_API);
    return status && typeof status.time === 'string' ? status : null;
  } catch (e) {
    return null;
  }
}

function clock(time) {
  const when = new Date(time);
  if (Number.isNaN(when.getTime())) return time;
  const two = (n) => String(n).padStart(2, '0');
  return two(when.getHours()) + ':' + two(when.getMinutes());
}

// Shows the line under the list (made once, before the add form).
export function showSyncStatus(status) {
  let line = document.getElementById('sync-status');
  if (!line) {
    line = document.createElement('p');
    line.id = 'sync-status';
    line.className = 'hint';
    const form = document.getElementById('add-form');
    form.parentNode.insertBefore(line, form);
  }
  line.hidden = !status;
  if (!status) return;
  line.textContent = status.error
    ? 'The media server could not be updated at ' + clock(status.time) + ': ' +
      status.error
    : 'Media server updated at ' + clock(status.time) + '.';
}

// Why the sync left out the stored folder `path`, or ''.
export function syncReason(status, path) {
  if (!status || !Array.isArray(status.left_out)) return '';
  const item = status.left_out.find((left) => left && left.path === path);
  return item ? 'Not indexed: ' + String(item.message || item.reason) : '';
}
