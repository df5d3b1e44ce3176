// The folder browser: a dialog that walks the shares and their folders with
// API "ZAVI.Core.Share.Browse" ("list"), page by page, and hands back the
// folder chosen.
import { openModal } from './dialogs.js';
import {
  canonicalPath, readableFromShown, storedFromShown, shownFromStored,
} from './folder_paths.js';

const PAGE = 200;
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
    $('browse-prev').addEventListener('click', () => this.go(this.path, this.offset - PAGE));
    $('browse-next').addEventListener('click', () => this.go(this.path, this.offset + PAGE));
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
    const closed = openModal($('browse'), $('browse-cancel'));
    await this.go(start ? shownFromStored(start) : null, 0, true);
    return (await closed) === 'chosen' ? this.chosen : null;
  }

  // Shows folder `path` (shown form; null: the shares) from `offset` on.
  async go(path, offset, fallBackToShares = false) {
    $('browse-status').textContent = 'Loading…';
    $('browse-error').hidden = true;
    let data;
    try {
      data = await this.list(path === null ? {} : { path, offset: Math.max(0, offset), limit: PAGE });
    } catch (error) {
      $('browse-status').textContent = '';
      if (fallBackToShares && path !== null) {
        await this.go(null, 0);
        this.showError('Could not open ' + path + ': ' + this.describe(error));
      } else {
        this.showError(this.describe(error));
      }
      return;
    }
    this.path = path === null ? null : data.path;
    this.offset = path === null ? 0 : Math.max(0, offset);
    this.total = path === null ? data.folders.length : data.total;
    this.render(data.folders);
  }

  showError(text) {
    $('browse-error').textContent = text;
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
      open.textContent = name;
      open.setAttribute('aria-label', 'Open ' + name);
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
    $('browse-status').textContent = atShares
      ? (empty ? 'There are no shares.' : 'Choose a share.')
      : (this.total === 0 ? 'No folders inside.'
        : 'Folders ' + (this.offset + 1) + '–' + (this.offset + folders.length) +
          ' of ' + this.total + '.');
    $('browse-pager').hidden = atShares || this.total <= PAGE;
    $('browse-prev').disabled = this.offset === 0;
    $('browse-next').disabled = this.offset + PAGE >= this.total;

    const choose = $('browse-choose');
    const stored = atShares ? null : storedFromShown(this.path);
    const listed = stored !== null && this.listed.has(canonicalPath(stored));
    choose.disabled = stored === null || listed;
    choose.textContent = atShares ? 'Add this folder'
      : listed ? 'Already in the list' : 'Add ' + readableFromShown(this.path);
    $('browse-choose-hint').textContent = atShares ? 'Open a share first.'
      : stored === null ? 'This folder\'s name is not UTF-8 text, so the list cannot hold it.'
      : '';
    // The keyboard lost its button (it opened this folder): onto the first
    // folder, else onto Add, else Cancel.
    const first = list.querySelector('button');
    if (document.activeElement === document.body || !$('browse').contains(document.activeElement)) {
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
        here.textContent = readableFromShown(crumb.name);
        item.append(here);
      } else {
        const up = document.createElement('button');
        up.type = 'button';
        up.className = 'crumb';
        up.textContent = readableFromShown(crumb.name);
        up.addEventListener('click', () => this.go(crumb.path, 0));
        item.append(up);
      }
      return item;
    }));
  }
}
