// A tiny static file server for tests and tools that need pages over http (fonts, scripts).
// Content types follow the app's served table: by extension, and the pages' extensionless
// scripts and style sheets by name.
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { after, before } from 'node:test';
import { launchBrowser } from './browser.mjs';

const BY_EXTENSION = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};
const STYLE_SHEETS = new Set(['assets/style', 'assets/landing', 'assets/fonts']);

function contentType(relative) {
  const ext = extname(relative);
  if (ext) return BY_EXTENSION[ext] ?? 'application/octet-stream';
  return STYLE_SHEETS.has(relative) ? 'text/css; charset=utf-8' : 'text/javascript; charset=utf-8';
}

// Serves `root` on 127.0.0.1 at a free port; resolves to { url, close() }.
export async function serveFolder(root) {
  const server = createServer(async (req, res) => {
    const relative = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^[/\\]+/, '');
    if (relative.startsWith('..') || relative.includes(`..${sep}`)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(join(root, relative));
      res.writeHead(200, { 'content-type': contentType(relative.split(sep).join('/')) }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A new page in `browser` at the server's origin whose document is `html` (made up on the
// spot, not read from the folder), so that its relative addresses load the folder's files.
export async function openPageWith(browser, server, html, options = {}) {
  const page = await browser.newPage(options);
  const address = `${server.url}/__page.html`;
  await page.route(address, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
  await page.goto(address);
  return page;
}

// For a test file: serves `root` and launches Chromium before its tests (making the screenshot
// folder `shots`), closes both after them. The object holds `server` and `browser` once started.
export function servedInChromium(root, shots) {
  const web = {};
  before(async () => {
    web.server = await serveFolder(root);
    web.browser = await launchBrowser();
    mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    await web.browser?.close();
    await web.server?.close();
  });
  return web;
}
