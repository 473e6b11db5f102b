// The desktop script (assets/desktop) in headless Chromium, with a recording stand-in for the
// menu-bar app's page bridge: the chrome it adds inside the app and nothing on the web, hide
// and quit, the pasted-link flow across the three pages, and the mirror into the tray icon.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedInChromium } from '../support/static-server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const WEB = join(HERE, '../../web');
const SHOTS = join(HERE, '../output/desktop');

const codeOf = (payload) => Buffer.from(JSON.stringify(payload)).toString('base64url');
const MOCHI = { id: 'mochi2345678', s: 1, k: 'llama', f: '#F0AFC4', b: '#ABD0EA', n: 'Mochi', d: [['heart', '#D24B43', 62, 128, 2.2, -0.2]] };
const BEAN = { id: 'bean23456789', s: 1, k: 'ball', f: '#FFD84D', b: '#7FB77E', n: 'Bean' };
const MOCHI_CODE = codeOf(MOCHI);
const BEAN_CODE = codeOf(BEAN);

// One small page stands for home.html, me.html, settings.html and the folder's root.
const PAGES = new Set(['/', '/home.html', '/me.html', '/settings.html', '/xhome.html']);
const pageHtml = ({ top }) => `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/assets/style"></head><body>
${top ? '<header class="top"><h1>A page</h1></header>' : ''}<main class="wrap"><p id="content">content</p></main>
<script src="/assets/critters"></script>
<script src="/assets/quibly"></script>
<script src="/assets/desktop"></script>
</body></html>`;

// The page bridge as the shell builds it: invoke(op, args) gives a promise. It records each
// call in sessionStorage (so that calls survive a reload), answers tray.find with `icon` for
// the id "main", and rejects the operations listed in `refuse`.
function fakeShell({ icon, refuse }) {
  window.quiblyShell = {
    invoke(op, args) {
      const calls = JSON.parse(sessionStorage.getItem('shellCalls') || '[]');
      calls.push([op, args === undefined ? null : args]);
      sessionStorage.setItem('shellCalls', JSON.stringify(calls));
      if (refuse.includes(op)) return Promise.reject(new Error('refused: ' + op));
      if (op === 'tray.find') return Promise.resolve(args && args.id === 'main' ? icon : null);
      return Promise.resolve(undefined);
    },
  };
}

const web = servedInChromium(WEB, SHOTS);

// A page at `path` (one of PAGES, with a query or fragment if wanted), inside the app unless
// `shell` is false. `requests` lists the pages fetched; `console` the warnings and errors.
async function openPage(path, { shell = true, icon = 'tray-7', refuse = [], top = true } = {}) {
  const page = await web.browser.newPage({ viewport: { width: 380, height: 620 } });
  const requests = [];
  const messages = [];
  page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') messages.push(m.text()); });
  page.on('pageerror', (e) => messages.push('pageerror ' + e.message));
  await page.route((url) => url.origin === web.server.url && PAGES.has(url.pathname), (route) => {
    requests.push(new URL(route.request().url()).pathname);
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: pageHtml({ top }) });
  });
  if (shell) await page.addInitScript(fakeShell, { icon, refuse });
  await page.goto(web.server.url + path);
  return { page, requests, messages };
}

const shellCalls = (page) => page.evaluate(() => JSON.parse(sessionStorage.getItem('shellCalls') || '[]'));

// What the script added: root classes, tabs, the body's first and last elements.
const chrome = (page) => page.evaluate(() => {
  const tabs = document.querySelector('.top .tabs');
  const close = document.body.firstElementChild;
  const foot = document.body.lastElementChild;
  return {
    root: document.documentElement.className,
    on: Desktop.on,
    tabs: tabs && [...tabs.children].map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('aria-current')]),
    tabCount: document.querySelectorAll('.tabs').length,
    close: close.id && [close.id, close.className, close.textContent, close.getAttribute('aria-label')],
    foot: foot.tagName === 'FOOTER' && [foot.className, [...foot.children].map((c) => c.id || c.className)],
    row: $('dkSwitch') && [$('dkSwitch').hidden, $('dkSwitch').className, [...$('dkSwitch').children].map((c) => c.id + '.' + c.className)],
    field: $('dkLink') && [$('dkLink').type, $('dkLink').placeholder],
    buttons: ['dkGo', 'dkSwitchBtn', 'dkQuit'].map((id) => $(id) && $(id).textContent),
  };
});

test('on the web the page is left as it was: no chrome, no keys, show does nothing', async () => {
  const { page, messages } = await openPage('/home.html', { shell: false });
  try {
    const bare = await page.evaluate(() => document.body.innerHTML);
    await page.keyboard.press('Escape');
    const shown = await page.evaluate((p) => {
      const result = Desktop.show(p, { mood: 'happy', note: 'hi', ts: 1 });
      return { result: result === undefined ? 'undefined' : typeof result, on: Desktop.on };
    }, MOCHI);
    assert.deepEqual(shown, { result: 'undefined', on: false });
    assert.equal(await page.evaluate(() => document.documentElement.className), '');
    assert.equal(await page.evaluate(() => document.body.innerHTML), bare);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.tabs, #dkClose, .dk-foot, #dkSwitch').length), 0);
    assert.deepEqual(messages, []);
  } finally {
    await page.close();
  }
});

test('inside the app: desktop look, tabs with the current page, close button first, footer last', async () => {
  const FOOT = {
    root: 'desktop', on: true,
    close: ['dkClose', 'dk-close', '×', 'Close'],
    foot: ['dk-foot', ['dkSwitch', 'dk-bar']],
    row: [true, 'dk-switch', ['dkLink.', 'dkGo.go', 'dkMsg.status']],
    field: ['text', 'Paste any Quibly link'],
    buttons: ['Open', 'Switch critter', 'Quit Quibly'],
  };
  const tabsWith = (current) => [['Their critter', 'home.html'], ['My remote', 'me.html'], ['Settings', 'settings.html']]
    .map(([text, href]) => [text, href, href === current ? 'page' : null]);
  const cases = [
    { path: '/home.html', tabs: tabsWith('home.html') },
    { path: '/me.html#' + MOCHI_CODE, tabs: tabsWith('me.html') },
    { path: '/settings.html?x=1', tabs: tabsWith('settings.html') },
    { path: '/', tabs: tabsWith('home.html') }, // the folder's root is the critter page
    { path: '/xhome.html', tabs: tabsWith(null) }, // the whole name counts, not its tail
    { path: '/me.html', top: false, tabs: null, tabCount: 0 }, // no header: no tabs, the rest as usual
  ];
  for (const { path, top = true, tabs, tabCount = 1 } of cases) {
    const { page, messages } = await openPage(path, { top });
    try {
      assert.deepEqual(await chrome(page), { ...FOOT, tabs, tabCount }, path);
      assert.deepEqual(await shellCalls(page), [], `${path}: loading calls nothing`);
      assert.deepEqual(messages, [], path);
      if (path === '/home.html') {
        await page.click('#dkSwitchBtn');
        await page.fill('#dkLink', 'not a link');
        await page.click('#dkGo');
        await page.screenshot({ path: join(SHOTS, 'chrome.png') });
      }
    } finally {
      await page.close();
    }
  }
});

test('close, Escape (also in the link field) hide the window; "Quit Quibly" quits; refusals stay quiet', async () => {
  const { page, messages } = await openPage('/home.html', { refuse: ['window.hide', 'app.command'] });
  try {
    await page.click('#dkClose');
    await page.keyboard.press('Escape'); // focus on the body
    await page.click('#dkSwitchBtn');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dkLink', 'the opened switcher takes the focus');
    await page.keyboard.type('abc');
    await page.keyboard.press('Escape');
    await page.keyboard.press('a');
    await page.click('#dkQuit');
    assert.deepEqual(await shellCalls(page), [
      ['window.hide', null], ['window.hide', null], ['window.hide', null],
      ['app.command', { name: 'quit' }],
    ]);
    await page.click('#dkSwitchBtn');
    assert.equal(await page.evaluate(() => $('dkSwitch').hidden), true, 'a second click hides the switcher');
    assert.equal(await page.isVisible('#dkLink'), false);
    await page.click('#dkSwitchBtn');
    assert.equal(await page.isVisible('#dkLink'), true);
    assert.deepEqual(messages, [], 'refused hide and quit leave no error behind');
  } finally {
    await page.close();
  }
});

test('a pasted link opens the critter or the remote, reloading when it names the page shown', async () => {
  const REMOTE_LINK = `https://quibly.example/me.html#${BEAN_CODE}`;
  const CRITTER_LINK = `https://quibly.example/c/${BEAN_CODE}/`;
  const cases = [
    // [page shown, pasted text, address after, pages fetched after the paste, a reload]
    ['/me.html#' + MOCHI_CODE, REMOTE_LINK, '/me.html#' + BEAN_CODE, ['/me.html'], true],
    ['/home.html#' + MOCHI_CODE, CRITTER_LINK, '/home.html#' + BEAN_CODE, ['/home.html'], true],
    ['/home.html', `  ${BEAN_CODE}  `, '/home.html#' + BEAN_CODE, ['/home.html'], true],
    ['/settings.html', CRITTER_LINK, '/home.html#' + BEAN_CODE, ['/home.html'], false],
    ['/home.html#' + MOCHI_CODE, REMOTE_LINK, '/me.html#' + BEAN_CODE, ['/me.html'], false],
    ['/me.html#' + MOCHI_CODE, `home.html#${BEAN_CODE}`, '/home.html#' + BEAN_CODE, ['/home.html'], false],
    // the root is the critter page, but a different address: load home.html, do not reload "/"
    ['/', CRITTER_LINK, '/home.html#' + BEAN_CODE, ['/home.html'], false],
    // an older code in the query must not survive the switch
    ['/home.html?c=' + MOCHI_CODE, CRITTER_LINK, '/home.html#' + BEAN_CODE, ['/home.html'], false],
  ];
  for (const [from, pasted, to, fetched, reload] of cases) {
    const label = `${pasted} on ${from}`;
    const { page, requests, messages } = await openPage(from);
    try {
      await page.click('#dkSwitchBtn');
      await page.fill('#dkLink', pasted);
      requests.length = 0;
      const loaded = page.waitForEvent('load');
      if (reload) await page.press('#dkLink', 'Enter');
      else await page.click('#dkGo');
      await loaded;
      await page.waitForLoadState('load');
      assert.equal(page.url(), web.server.url + to, label);
      assert.deepEqual(requests, fetched, label);
      const how = await page.evaluate(() => performance.getEntriesByType('navigation')[0].type);
      assert.equal(how, reload ? 'reload' : 'navigate', label);
      assert.equal(await page.evaluate(() => $('dkSwitch').hidden), true, `${label}: the new page starts with the switcher closed`);
      assert.deepEqual(messages, [], label);
    } finally {
      await page.close();
    }
  }
});

test('text that is not a Quibly link gives the message and goes nowhere', async () => {
  const cases = [
    '', 'hello', `https://quibly.example/c/${BEAN_CODE}?ref=x`, BEAN_CODE.slice(0, 19),
    'AAAAAAAAAAAAAAAAAAAAAAAA', // 20+ code characters that do not decode to a critter
  ];
  const { page, requests } = await openPage('/home.html#' + MOCHI_CODE);
  try {
    await page.evaluate(() => { window.stillHere = true; });
    await page.click('#dkSwitchBtn');
    for (const text of cases) {
      await page.evaluate(() => { $('dkMsg').textContent = ''; });
      await page.fill('#dkLink', text);
      await page.press('#dkLink', 'Enter');
      assert.equal(await page.textContent('#dkMsg'), 'That doesn’t look like a Quibly link.', JSON.stringify(text));
    }
    await page.click('#dkGo');
    assert.equal(await page.textContent('#dkMsg'), 'That doesn’t look like a Quibly link.');
    assert.equal(await page.evaluate(() => window.stillHere && location.hash), '#' + MOCHI_CODE);
    assert.deepEqual(requests, ['/home.html']);
  } finally {
    await page.close();
  }
});

// Calls Desktop.show in the page and waits for it; gives what it resolved to, the shell calls,
// and whether the picture sent is exactly the critter drawn at 44 px in the state's mood.
async function show(page, payload, state) {
  return page.evaluate(async ([p, s]) => {
    sessionStorage.removeItem('shellCalls');
    const promise = Desktop.show(p, s);
    const result = await promise;
    const calls = JSON.parse(sessionStorage.getItem('shellCalls') || '[]');
    const picture = calls.find(([op]) => op === 'tray.set_picture');
    let drawn = null;
    if (picture) {
      const expected = (mood) => {
        const c = makeCanvas(44);
        renderCritter(c, Quibly.spec(p), mood);
        return c.toDataURL('image/png').split(',')[1];
      };
      drawn = picture[1].png === expected(s.mood) ? s.mood : picture[1].png === expected('happy') ? 'happy' : 'other';
      picture[1].png = 'PNG';
    }
    return { promise: promise instanceof Promise, result: result === undefined ? 'undefined' : result, calls, drawn };
  }, [payload, state]);
}

test('show sets the icon picture (44 px PNG in the mood), the title from the note and the tooltip', async () => {
  const { page, messages } = await openPage('/home.html');
  try {
    const got = await show(page, MOCHI, { mood: 'grumpy', note: 'eighteen chars ok!', ts: 1 });
    assert.deepEqual(got, {
      promise: true, result: 'undefined', drawn: 'grumpy',
      calls: [
        ['tray.find', { id: 'main' }],
        ['tray.set_picture', { id: 'tray-7', png: 'PNG' }],
        ['tray.set_title', { id: 'tray-7', title: ' eighteen chars ok!' }],
        ['tray.set_tooltip', { id: 'tray-7', tooltip: 'Mochi is grumpy' }],
      ],
    });
    // The picture itself: a PNG of 44 × 44 pixels.
    const png = Buffer.from(await page.evaluate(() => {
      const c = makeCanvas(44);
      renderCritter(c, Quibly.spec({ k: 'ball', f: '#FFD84D', b: '#7FB77E' }), 'sleepy');
      return c.toDataURL('image/png').split(',')[1];
    }), 'base64');
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [44, 44]);

    const NOTES = [
      ['nineteen characters', ' nineteen characte…'],
      ['', ''],
      [undefined, ''],
      ['a'.repeat(16) + '😀bb', ' ' + 'a'.repeat(16) + '…'], // never half an emoji
      ['a'.repeat(15) + '😀bb', ' ' + 'a'.repeat(15) + '😀…'],
      ['<b>&amp;</b>', ' <b>&amp;</b>'], // plain text, not markup
    ];
    for (const [note, title] of NOTES) {
      const { calls, drawn } = await show(page, BEAN, { mood: 'sleepy', note, ts: 2 });
      assert.equal(drawn, 'sleepy');
      assert.deepEqual(calls.slice(2), [
        ['tray.set_title', { id: 'tray-7', title }],
        ['tray.set_tooltip', { id: 'tray-7', tooltip: 'Bean is sleepy' }],
      ], JSON.stringify(note));
    }
    assert.deepEqual(messages, []);
  } finally {
    await page.close();
  }
});

test('show without an icon stops quietly; a failing step warns once and skips the rest', async () => {
  const cases = [
    { label: 'no icon', icon: null, calls: ['tray.find'], warned: false },
    { label: 'picture refused', refuse: ['tray.set_picture'], calls: ['tray.find', 'tray.set_picture'], warned: true },
    { label: 'title refused', refuse: ['tray.set_title'], calls: ['tray.find', 'tray.set_picture', 'tray.set_title'], warned: true },
    { label: 'find refused', refuse: ['tray.find'], calls: ['tray.find'], warned: true },
    { label: 'nothing to draw', payload: null, calls: [], warned: true },
    { label: 'no state', state: null, calls: [], warned: true },
  ];
  for (const { label, icon = 'tray-7', refuse = [], payload = MOCHI, state = { mood: 'happy', note: 'hi', ts: 1 }, calls, warned } of cases) {
    const { page, messages } = await openPage('/home.html', { icon, refuse });
    try {
      const got = await show(page, payload, state);
      assert.deepEqual([got.promise, got.result], [true, 'undefined'], `${label}: settles without an error`);
      assert.deepEqual(got.calls.map(([op]) => op), calls, label);
      assert.equal(messages.length, warned ? 1 : 0, `${label}: ${messages.join(' | ')}`);
      if (warned) assert.match(messages[0], /^menu bar update failed /, label);
    } finally {
      await page.close();
    }
  }
});
