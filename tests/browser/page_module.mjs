// The page's own modules in Node: web/*.js copied into a temporary package
// of "type": "module" (as the browser takes them, whatever Node would make
// of a .js file outside such a package), so that their imports of each
// other resolve.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const web = new URL('../../web/', import.meta.url);
let copy = null;

// The exports of web/`name`.
export async function pageModule(name) {
  if (copy === null) {
    copy = fs.mkdtempSync(path.join(os.tmpdir(), 'zavi-page-modules-'));
    process.on('exit', () => fs.rmSync(copy, { recursive: true, force: true }));
    fs.writeFileSync(path.join(copy, 'package.json'), '{"type": "module"}\n');
    for (const file of fs.readdirSync(web)) {
      if (file.endsWith('.js')) fs.copyFileSync(new URL(file, web), path.join(copy, file));
    }
  }
  return import(pathToFileURL(path.join(copy, name)).href);
}
