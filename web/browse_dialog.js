// The folder browser: a dialog that walks the shares and their folders with
// API "ZAVI.Core.Share.Browse" ("list"), page by page, and hands back the
// folder chosen. Its filter shows the folders whose names contain a text,
// from all of the folder's subfolders (read once, at most MOST of them).
import { openModal } from './dialogs.js';
import {
  canonicalPath, readableFromShown, storedFromShown, shownFromStored,
} from './folder_paths.js';
import { count, named, nameNode, showText, visible } from './words.js';

const PAGE = 200;
const MOST = 100000;  // subfolders read for the filter
const BATCH = 1000;   // the most one "list" gives
const $ = (id) => document.getElementById(id);

export class FolderBrowser {
  // `list(params)` calls "list"; `describe(error)` words a failed call.
  constructor(list, describe) {
    this.list = list;
    this.describe = describe;
    this.path = null;   // shown path of the folder on screen; null: the shares
    this.offset = 0;
    this.total = 0;
    this.listed = new Set();
    this.chosen = null;
    this.all = null;    // the read of every subfolder of this.path, once the filter needed them
    this.matches = null; // those the filter shows; null: no filter
    $('browse-prev').addEventListener('click', () => this.turn(-PAGE));
    $('browse-next').addEventListener('click', () => this.turn(PAGE));
    $('browse-filter-form').addEventListener('submit', (event) => event.preventDefault());
    $('browse-filter').addEventListener('input', () => this.filter());
    $('browse-cancel').addEventListener('click', () => $('browse').close('cancel'));
    $('browse-list').addEventListener('keydown', (event) => this.arrowKey(event));
    $('browse-choose').addEventListener('click', () => {
      this.chosen = storedFromShown(this.path);
      $('browse').close('chosen');
    });
  }

  // Opens the dialog at `start` (a stored path, or '' for the shares);
  // `listed` holds the canonical paths already in the list. Resolves with
  // the stored path chosen, or null.
  async choose(start, listed) {
    this.listed = listed;
    this.chosen = null;
    this.all = null;
    this.matches = null;
    $('browse-filter').value = '';
    // The keyboard starts in the folder list (on its first folder once it
    // is there), where the arrow keys move.
    const list = $('browse-list');
    list.replaceChildren();
    list.classList.add('opening');  // shown, and so focusable, while empty
    const closed = openModal($('browse'), list);
    await this.go(start ? shownFromStored(start) : null, 0, true);
    list.classList.remove('opening');
    return (await closed) === 'chosen' ? this.chosen : null;
  }

  // Shows folder `path` (shown form; null: the shares) from `offset` on.
  async go(path, offset, fallBackToShares = false) {
    if (path !== this.path) {
      this.all = null;
      this.matches = null;
      $('browse-filter').value = '';
    }
    $('browse-status').textContent = 'Loading…';
    $('browse-error').hidden = true;
    let data;
    try {
      data = await this.list(path === null ? {} : { path, offset: Math.max(0, offset), limit: PAGE });
    } catch (error) {
      $('browse-status').textContent = '';
      if (fallBackToShares && path !== null) {
        await this.go(null, 0);
        this.showError('Could not open ' + named(readableFromShown(path)) + ': ' + this.describe(error));
      } else {
        this.showError(this.describe(error));
      }
      return;
    }
    this.path = path === null ? null : data.path;
    this.offset = path === null ? 0 : Math.max(0, offset);
    this.total = path === null ? data.folders.length : data.total;
    if (this.matches !== null) {
      this.filter();
      return;
    }
    this.render(data.folders);
  }

  // A page of folders, of the filter's matches while there is a filter.
  async turn(step) {
    if (this.matches === null) {
      await this.go(this.path, this.offset + step);
      return;
    }
    this.offset = Math.max(0, Math.min(this.offset + step, this.matches.length - 1));
    this.render(this.matches.slice(this.offset, this.offset + PAGE));
  }

  // Every subfolder of the folder on screen (the shares: those listed),
  // read once: keystrokes that come while it is read wait for that read.
  readAll() {
    if (this.all === null) {
      const reading = this.readAllOf(this.path);
      this.all = reading;
      reading.catch(() => {
        if (this.all === reading) this.all = null;  // the next key tries again
      });
    }
    return this.all;
  }

  async readAllOf(path) {
    if (path === null) return (await this.list({})).folders;
    const all = [];
    while (all.length < Math.min(this.total, MOST)) {
      const data = await this.list({ path, offset: all.length, limit: BATCH });
      if (data.folders.length === 0) break;
      all.push(...data.folders);
    }
    return all;
  }

  // Shows the folders whose names contain the filter's text.
  async filter() {
    const text = $('browse-filter').value;
    if (text === '') {
      this.matches = null;
      await this.go(this.path, 0);
      return;
    }
    const path = this.path;
    let all;
    try {
      if (this.all === null) $('browse-status').textContent = 'Loading…';
      all = await this.readAll();
    } catch (error) {
      $('browse-status').textContent = '';
      this.showError(this.describe(error));
      return;
    }
    if ($('browse-filter').value !== text || this.path !== path) return;  // typed on, or moved
    const needle = text.toLowerCase();
    this.matches = all.filter((folder) => readableFromShown(folder.name).toLowerCase().includes(needle));
    this.offset = 0;
    this.render(this.matches.slice(0, PAGE));
  }

  showError(text) {
    showText($('browse-error'), text);
    $('browse-error').hidden = false;
  }

  render(folders) {
    this.renderCrumbs();
    const list = $('browse-list');
    list.replaceChildren(...folders.map((folder) => {
      const item = document.createElement('li');
      const open = document.createElement('button');
      open.type = 'button';
      open.className = 'folder-open';
      const name = readableFromShown(folder.name);
      open.append(nameNode(name));
      open.setAttribute('aria-label', 'Open ' + visible(name));
      open.addEventListener('click', () => this.go(folder.path, 0));
      item.append(open);
      const stored = storedFromShown(folder.path);
      if (stored !== null && this.listed.has(canonicalPath(stored))) {
        const mark = document.createElement('span');
        mark.className = 'badge listed';
        mark.textContent = 'In the list';
        item.append(mark);
      }
      return item;
    }));
    const atShares = this.path === null;
    const empty = folders.length === 0;
    const filtering = this.matches !== null;
    const shown = filtering ? this.matches.length : this.total;
    const containing = filtering ? ' containing “' + named($('browse-filter').value) + '”' : '';
    const inAll = filtering ? ' (' + count(this.total) + ' in all)' : '';
    showText($('browse-status'), filtering && shown === 0
      ? 'No folder' + containing + inAll + '.'
      : atShares && !filtering ? (empty ? 'There are no shares.' : 'Choose a share.')
      : this.total === 0 ? 'No folders inside.'
      : 'Folders ' + count(this.offset + 1) + '–' + count(this.offset + folders.length) +
        ' of ' + count(shown) + containing + inAll + '.');
    $('browse-filter-form').hidden = this.total === 0;
    $('browse-pager').hidden = shown <= PAGE;
    $('browse-prev').disabled = this.offset === 0;
    $('browse-next').disabled = this.offset + PAGE >= shown;

    const choose = $('browse-choose');
    const stored = atShares ? null : storedFromShown(this.path);
    const listed = stored !== null && this.listed.has(canonicalPath(stored));
    choose.disabled = stored === null || listed;
    if (atShares || listed) choose.textContent = atShares ? 'Add this folder' : 'Already in the list';
    else choose.replaceChildren('Add ', nameNode(readableFromShown(this.path)));
    $('browse-choose-hint').textContent = atShares ? 'Open a share first.'
      : stored === null ? 'This folder\'s name is not UTF-8 text, so the list cannot hold it.'
      : '';
    // The keyboard lost its button (it opened this folder): onto the first
    // folder, else onto Add, else Cancel.
    const first = list.querySelector('button');
    const at = document.activeElement;
    if (at === document.body || at === list || !$('browse').contains(at)) {
      (first || (choose.disabled ? $('browse-cancel') : choose)).focus();
    }
  }

  // Up, Down, Home and End move between the folders of the list.
  arrowKey(event) {
    const buttons = [...$('browse-list').querySelectorAll('button.folder-open')];
    const at = buttons.indexOf(document.activeElement);
    if (at < 0) return;
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    buttons[Math.max(0, Math.min(to, buttons.length - 1))].focus();
  }

  renderCrumbs() {
    const crumbs = [{ name: 'Shares', path: null }];
    if (this.path !== null) {
      const parts = this.path.split('/').slice(1);
      parts.forEach((name, i) => {
        crumbs.push({ name, path: '/' + parts.slice(0, i + 1).join('/') });
      });
    }
    $('browse-crumbs').replaceChildren(...crumbs.map((crumb, i) => {
      const item = document.createElement('li');
      if (i === crumbs.length - 1) {
        const here = document.createElement('span');
        here.setAttribute('aria-current', 'location');
        here.append(nameNode(readableFromShown(crumb.name)));
        item.append(here);
      } else {
        const up = document.createElement('button');
        up.type = 'button';
        up.className = 'crumb';
        up.append(nameNode(readableFromShown(crumb.name)));
        up.addEventListener('click', () => this.go(crumb.path, 0));
        item.append(up);
      }
      return item;
    }));
  }
}
