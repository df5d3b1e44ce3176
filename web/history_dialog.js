// The History dialog: the versions of the list the server keeps (API
// "ZAVI.Core.MediaIndexing.IndexFolder.History"), page by page, newest
// first; what a version changed against the one before it, and what
// restoring it would change against the current list; and "Restore this
// version" behind a confirmation that names those changes.
import { changeSections } from './change_list.js';
import { confirmAction, isOff, openModal, setOff } from './dialogs.js';
import { diffLists, isEmptyDiff } from './list_diff.js';
import { count, folders, named, showText, someOf } from './words.js';

const PAGE = 20;   // versions a page
const $ = (id) => document.getElementById(id);

// Who made a version, as a sentence.
function whoMade(by) {
  if (by === 'outside') return 'Changed outside the server (the file was edited directly)';
  if (by === 'default') return 'The list the server set up by itself';
  const restore = /^restore of (\d+) by (.*)$/.exec(by);
  if (restore) return 'Version ' + restore[1] + ' restored by ' + restore[2];
  return 'By ' + by;
}

// A <time> of RFC 3339 `time`, shown in the browser's time zone.
function timeOf(time) {
  const el = document.createElement('time');
  el.dateTime = time;
  const date = new Date(time);
  el.textContent = Number.isNaN(date.getTime()) ? time
    : date.toLocaleString('en-US', { dateStyle: 'medium', timeStyle: 'medium' });
  return el;
}

function countsOf(v) {
  if (v.added === 0 && v.removed === 0 && v.changed === 0) return 'no folder changed';
  return count(v.added) + ' added, ' + count(v.removed) + ' removed, ' +
         count(v.changed) + ' changed';
}

// "a, b and c".
function joined(parts) {
  return parts.length <= 1 ? parts.join('')
    : parts.slice(0, -1).join(', ') + ' and ' + parts[parts.length - 1];
}

// The changes restoring a version makes, in words: "adds 2 folders (/a,
// /b) and removes 1 folder (/c)"; '' for none.
function changesInWords(diff) {
  const parts = [];
  const names = (paths) => someOf(paths.map(named), 3);
  if (diff.added.length) parts.push('adds ' + folders(diff.added.length) + ' (' + names(diff.added) + ')');
  if (diff.removed.length) parts.push('removes ' + folders(diff.removed.length) + ' (' + names(diff.removed) + ')');
  if (diff.changed.length) {
    parts.push('changes the media types of ' + folders(diff.changed.length) + ' (' +
               names(diff.changed.map((c) => c.path)) + ')');
  }
  return joined(parts);
}

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export class HistoryDialog {
  // `call(method, params, ifMatch)` calls the history API and resolves as
  // callApiReply does; `describe(error)` words a failed call.
  constructor(call, describe) {
    this.call = call;
    this.describe = describe;
    this.offset = 0;
    this.total = 0;
    this.current = null;  // id of the version that is the list now
    this.shown = null;    // the version on screen ("get"), with its etag
    this.versions = [];   // the page of versions on screen
    this.busy = false;
    this.asked = 0;       // counts showVersion calls: only the latest is shown
    this.result = null;
    $('history-newer').addEventListener('click', () => this.turn($('history-newer'), -PAGE));
    $('history-older').addEventListener('click', () => this.turn($('history-older'), PAGE));
    $('history-close').addEventListener('click', () => $('history').close());
    $('version-back').addEventListener('click', () => this.back());
    $('version-restore').addEventListener('click', () => this.restore());
  }

  // Opens the dialog on the newest versions; `hasEdits()` tells whether
  // the page holds unsaved edits. Resolves once it closes: with {from, id,
  // etag} (the version restored, the version made and its revision) after
  // a restore, else null.
  async open(hasEdits) {
    this.hasEdits = hasEdits;
    this.result = null;
    this.shown = null;
    $('history-version').hidden = true;
    $('history-versions').hidden = false;
    $('history-list').replaceChildren();
    const closed = openModal($('history'), $('history-close'));
    await this.list(0);
    await closed;
    return this.result;
  }

  showError(text) {
    showText($('history-error'), text);
    $('history-error').hidden = text === '';
  }

  async turn(button, step) {
    if (isOff(button) || this.busy) return;
    await this.list(this.offset + step);
  }

  // Calls `method` with `params`, saying `loading` meanwhile: the reply,
  // or null with the failure shown.
  async request(loading, method, params) {
    this.busy = true;
    $('history-status').textContent = loading;
    this.showError('');
    try {
      return await this.call(method, params);
    } catch (error) {
      $('history-status').textContent = '';
      this.showError(this.describe(error));
      return null;
    } finally {
      this.busy = false;
    }
  }

  // Shows the versions from `offset` (0: the newest) on.
  async list(offset) {
    const reply = await this.request('Loading…', 'list', { offset: Math.max(0, offset), limit: PAGE });
    if (!reply) return;
    const data = reply.data;
    // Pruned meanwhile below this page: the last page there is.
    if (data.versions.length === 0 && offset > 0 && data.total > 0) {
      await this.list(Math.floor((data.total - 1) / PAGE) * PAGE);
      return;
    }
    this.offset = Math.max(0, offset);
    this.total = data.total;
    this.current = data.current;
    this.renderList(data.versions);
  }

  renderList(versions) {
    const list = $('history-list');
    this.versions = versions;
    list.replaceChildren(...versions.map((v) => this.versionItem(v)));
    const last = this.offset + versions.length;
    $('history-status').textContent = this.total === 0
      ? 'The server keeps no versions of the list (it runs with the history turned off).'
      : 'Versions ' + count(this.offset + 1) + '–' + count(last) + ' of ' + count(this.total) +
        ', newest first.';
    $('history-pager').hidden = this.total <= PAGE;
    setOff($('history-newer'), this.offset === 0);
    setOff($('history-older'), last >= this.total);
  }

  versionItem(v) {
    const item = document.createElement('li');
    const head = element('div', 'version-head');
    const open = element('button', 'version-open', 'Version ' + v.id);
    open.type = 'button';
    open.dataset.id = String(v.id);
    open.setAttribute('aria-describedby', 'version-about-' + v.id);
    open.addEventListener('click', () => this.showVersion(v.id));
    head.append(open);
    if (v.id === this.current) head.append(element('span', 'badge current', 'Current'));
    const about = element('p', 'version-about');
    about.id = 'version-about-' + v.id;
    about.append(timeOf(v.time), element('br'), whoMade(v.by) + '. ' + folders(v.folders) +
                 '; against the version before: ' + countsOf(v) + '.');
    item.append(head, about);
    return item;
  }

  // The id of the version before `id` that the server keeps, or null.
  async idBefore(id) {
    const at = this.versions.findIndex((v) => v.id === id);
    if (at >= 0 && at + 1 < this.versions.length) return this.versions[at + 1].id;
    if (at < 0) return null;
    const reply = await this.call('list', { offset: this.offset + at + 1, limit: 1 });
    const older = reply.data.versions[0];
    return older && older.id < id ? older.id : null;
  }

  // What version `v` changed against the one before it: {before, diff},
  // or null when the server keeps none before it.
  async ownChanges(v) {
    const before = await this.idBefore(v.id);
    if (before === null) return null;
    const reply = await this.call('get', { id: before });
    return { before, diff: diffLists(reply.data.folders, v.folders) };
  }

  // Shows version `id`: when and by whom, what it changed against the
  // version before, and what restoring it would change; `notice`, when
  // given, above it.
  async showVersion(id, notice = '') {
    if (this.busy) return;
    const asked = ++this.asked;
    const reply = await this.request('Loading version ' + id + '…', 'get', { id });
    if (!reply) return;
    let own = null;
    try {
      own = await this.ownChanges(reply.data);
    } catch (error) {
      own = { error: this.describe(error) };
    }
    if (asked !== this.asked) return;  // another version was asked for meanwhile
    this.shown = { ...reply.data, etag: reply.etag, own };
    this.renderVersion(notice);
  }

  renderVersion(notice) {
    const v = this.shown;
    const diff = v.diff;
    const same = !diff.added.length && !diff.removed.length && !diff.changed.length;
    const current = v.id === this.current && same;
    $('history-status').textContent = '';
    this.showError(notice);
    $('version-heading').textContent = 'Version ' + v.id + (current ? ' (the current list)' : '');
    const about = $('version-about');
    about.replaceChildren(timeOf(v.time), '. ' + whoMade(v.by) + '. ' +
                          folders(v.folders.length) + '.');
    const own = v.own;
    showText($('version-own-summary'), !own
      ? 'What this version changed is not known: the server keeps no version before it.'
      : own.error ? 'What this version changed could not be read: ' + own.error
      : isEmptyDiff(own.diff) ? 'This version changed no folder and no media type against version ' +
        own.before + ', the one before it.'
      : 'What this version changed against version ' + own.before + ', the one before it:');
    $('version-own-diff').replaceChildren(...(own && own.diff ? changeSections(own.diff) : []));
    $('version-summary').textContent = current ? 'This is the list as it is now.'
      : same ? 'Restoring it would change no folder and no media type.'
      : 'Restoring it would make these changes to the current list:';
    $('version-diff').replaceChildren(...changeSections(diff));
    $('version-restore').hidden = current;
    $('history-versions').hidden = true;
    $('history-version').hidden = false;
    $('version-heading').focus();
  }

  // Back from a version to the page of versions it was on, read again.
  async back() {
    if (this.busy) return;
    const id = this.shown ? this.shown.id : null;
    $('history-version').hidden = true;
    $('history-versions').hidden = false;
    await this.list(this.offset);
    const button = $('history-list').querySelector('button[data-id="' + id + '"]');
    (button || $('history-close')).focus();
  }

  // Asks, naming the changes, and restores the version on screen. The
  // restore holds only while the list is the one the changes were shown
  // against (If-Match); else they are shown again against the list now.
  async restore() {
    if (this.busy || !this.shown) return;
    const { id, diff, etag } = this.shown;
    const changes = changesInWords(diff);
    const text = 'Restoring version ' + id + ' ' +
      (changes === '' ? 'changes no folder and no media type' : changes) + '. It is saved at ' +
      'once as a new version; the versions in between stay in the history.' +
      (this.hasEdits() ? ' Your unsaved changes on this page are not saved: they are ' +
        'listed below the table afterwards, so that you can make them again.' : '');
    if (!(await confirmAction('Restore version ' + id + '?', text,
                              'Restore version ' + id, 'Keep the current list'))) {
      return;
    }
    this.busy = true;
    $('history-status').textContent = 'Restoring version ' + id + '…';
    this.showError('');
    let reply;
    try {
      reply = await this.call('restore', { id }, etag);
    } catch (error) {
      this.busy = false;
      $('history-status').textContent = '';
      if (error.conflict) {
        await this.showVersion(id, 'Not restored: the list changed after these changes ' +
                                   'were shown. They are shown again below, against the ' +
                                   'list as it is now.');
      } else {
        this.showError(this.describe(error));
        $('version-restore').focus();
      }
      return;
    }
    this.busy = false;
    this.result = { from: id, id: reply.data.id, etag: reply.etag };
    $('history').close('restored');
  }
}
