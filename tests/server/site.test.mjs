// The site's pages: critter and remote links with their link previews (the name escaped, the
// page's assets still reachable), each critter's home-screen manifests, and the Mac download.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { critterCode, newCritterId, startServer } from './harness.mjs';

// A web folder with the two pages, each carrying the page's own default preview tags.
function fixtureWeb() {
  const dir = mkdtempSync(join(tmpdir(), 'quibly-site-web-'));
  mkdirSync(join(dir, 'assets'));
  const page = (title) => `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>
<meta property="og:title" content="Quibly"><meta property="og:image" content="https://example.invalid/assets/og-default.png">
<meta property="og:description" content="A little plush critter">
<link rel="stylesheet" href="assets/style"></head><body>${title}</body></html>`;
  writeFileSync(join(dir, 'home.html'), page('critter page'));
  writeFileSync(join(dir, 'me.html'), page('remote page'));
  writeFileSync(join(dir, 'assets', 'style'), 'body { margin: 0 }');
  return dir;
}

const metaOf = (html, name) =>
  [...html.matchAll(/<meta (?:property|name)="([^"]+)" content="([^"]*)">/g)]
    .filter((m) => m[1] === name)
    .map((m) => m[2]);

describe('site pages', () => {
  let server, web;
  before(async () => {
    web = fixtureWeb();
    server = await startServer({ args: ['--web', web, '--site-url', 'https://quibly.example/'] });
  });
  after(async () => {
    await server.stop();
    rmSync(web, { recursive: true, force: true });
  });

  it('serves both pages at their links with the critter preview, the name escaped', async () => {
    const hostile = `</title><script>alert("x")</script>'&`;
    const code = critterCode(newCritterId(), hostile);
    for (const [prefix, text] of [['c', 'critter page'], ['r', 'remote page']]) {
      const res = await fetch(`${server.url}/${prefix}/${code}`);
      assert.equal(res.status, 200);
      assert.match(res.headers.get('content-type'), /^text\/html/);
      const html = await res.text();
      assert.ok(html.includes(text));
      assert.ok(!html.includes('<script>'), 'the name is escaped');
      const escaped = '&lt;/title&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;&amp;';
      assert.deepEqual(metaOf(html, 'og:title'), [escaped], 'one title, the critter name');
      assert.deepEqual(metaOf(html, 'og:image'), ['https://quibly.example/assets/og-default.png']);
      assert.deepEqual(metaOf(html, 'og:url'), [`https://quibly.example/${prefix}/${code}`]);
      assert.deepEqual(metaOf(html, 'og:description'), ['A little plush critter'], 'others kept');
      // Relative addresses resolve against the base to the site root.
      const base = new URL(/<base href="([^"]+)">/.exec(html)[1], `${server.url}/${prefix}/${code}`);
      const style = await fetch(new URL('assets/style', base));
      assert.equal(style.status, 200);
      assert.match(style.headers.get('content-type'), /^text\/css/);
    }
  });

  it('serves a link whose code does not decode with the default preview', async () => {
    const html = await (await fetch(`${server.url}/c/notacritterxxxxxxxxxxxxxx`)).text();
    assert.deepEqual(metaOf(html, 'og:title'), ['Quibly']);
  });

  it('refuses paths that are no critter link', async () => {
    for (const path of ['/c/', '/c/..%2f..%2fsecrets.json', '/c/a%20b', '/r/x/y', '/m/home/nocode',
      '/m/other/' + critterCode(newCritterId())]) {
      const res = await fetch(server.url + path);
      assert.equal(res.status, 404, path);
      assert.ok((await res.json()).message, path);
    }
    assert.equal((await fetch(`${server.url}/c/${critterCode(newCritterId())}`, { method: 'POST' })).status, 405);
  });

  it('gives a manifest per page that starts at that page of the critter', async () => {
    const code = critterCode(newCritterId(), 'Pip "the" <octopus>');
    for (const [page, start, name] of [['home', `/c/${code}`, 'Pip "the" <octopus>'],
      ['me', `/r/${code}`, 'Pip "the" <octopus> remote']]) {
      const res = await fetch(`${server.url}/m/${page}/${code}`);
      assert.equal(res.status, 200);
      assert.match(res.headers.get('content-type'), /^application\/manifest\+json/);
      const manifest = await res.json();
      assert.equal(manifest.start_url, start);
      assert.equal(manifest.name, name);
      assert.equal(manifest.display, 'standalone');
      assert.equal(manifest.scope, '/');
      assert.ok(manifest.icons.every((icon) => icon.src.startsWith('/')));
    }
  });
});

describe('Mac download', () => {
  it('says so on a page when the server offers no disk image', async () => {
    const server = await startServer();
    try {
      const res = await fetch(`${server.url}/download/Quibly.dmg`);
      assert.equal(res.status, 404);
      assert.match(res.headers.get('content-type'), /^text\/html/);
      assert.match(await res.text(), /doesn't offer the Mac app/);
    } finally {
      await server.stop();
    }
  });

  it('sends the configured disk image as a download, byte for byte', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'quibly-dmg-'));
    const image = Buffer.concat([Buffer.from('koly'), Buffer.alloc(3 * 1024 * 1024, 7)]);
    writeFileSync(join(dir, 'Quibly-1.0.dmg'), image);
    const server = await startServer({ args: ['--mac-package', join(dir, 'Quibly-1.0.dmg')] });
    try {
      const res = await fetch(`${server.url}/download/Quibly.dmg`);
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('content-type'), 'application/x-apple-diskimage');
      assert.match(res.headers.get('content-disposition'), /^attachment; filename="Quibly.dmg"/);
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), image);
      assert.equal((await fetch(`${server.url}/download/Quibly.dmg`, { method: 'POST' })).status, 405);
      assert.equal((await fetch(`${server.url}/download/Other.dmg`)).status, 404);
    } finally {
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
