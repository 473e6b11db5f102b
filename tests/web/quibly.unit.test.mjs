// The shared page module's pure parts in Node: codes, links, the page's setting, the made list,
// the device store, the wording of times, and both transports over a stubbed network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { webcrypto } from 'node:crypto';

const require = createRequire(import.meta.url);
const Q = require('../../web/assets/quibly');
const { makeQuibly, esc, encode, decode, parseLink, newest, kind, agoText, relayMessage } = Q;
const { KINDS } = require('../../web/assets/critters');

// A storage with the local-storage interface, kept in a map.
function memoryStorage(map = new Map()) {
  return {
    map,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
  };
}

// A module for a page at `href`, with its own store and clock.
function quiblyAt(href = 'quibly-app://localhost/home.html', extra = {}) {
  const storage = memoryStorage();
  const clock = { now: 1_700_000_000_000 };
  const q = makeQuibly({
    location: { href },
    storage: () => storage,
    now: () => clock.now,
    random: (n) => webcrypto.getRandomValues(new Uint8Array(n)),
    digest: (bytes) => webcrypto.subtle.digest('SHA-256', bytes),
    KINDS,
    ...extra,
  });
  return Object.assign(q, { storage, clock });
}

const PAYLOAD = {
  id: 'k7m2xq9rtw4p', s: 1, k: 'llama', f: '#EFE6D6', b: '#C38B5A',
  n: 'Zoë 🦙', m: 'Søren', w: 'Sleep well, 小羊 ✨',
  d: [['heart', '#D24B43', 60.5, 130, 2.2, -0.2], ['star', '#F1CB55', 140, 80, 2.5, 0.3]],
};
const CODE = encode(PAYLOAD);
const OTHER = encode({ id: 'zzzzzzzzzzzz', k: 'ball' });
const THIRD = encode({ id: 'yyyyyyyyyyyy', k: 'alien' });

test('esc turns the five markup characters into entities; null and undefined are empty', () => {
  for (const [input, expected] of [
    [`<img src=x onerror="alert('1')">&`, '&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;&amp;'],
    ['&amp;', '&amp;amp;'],
    ['Zoë 🦙', 'Zoë 🦙'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
  ]) assert.equal(esc(input), expected, String(input));
});

test('a payload survives encode and decode unchanged, accents and emoji included', () => {
  assert.match(CODE, /^[A-Za-z0-9_-]+$/);
  for (const payload of [
    PAYLOAD,
    { id: 'a', k: 'b' },
    { id: 'éé', k: '🐙', n: '\u{1F9B8}\u200D\u2640\uFE0F', w: '"quotes" and \\ back' },
  ]) assert.deepEqual(decode(encode(payload)), payload);
});

test('a code is base64url of compact UTF-8 JSON without padding, its patch numbers rounded halves up', () => {
  assert.equal(encode({ id: 'a', k: 'b' }), 'eyJpZCI6ImEiLCJrIjoiYiJ9');
  assert.equal(Buffer.from(encode({ id: 'é', k: 'x' }), 'base64url').toString('latin1'), '{"id":"Ã©","k":"x"}');
  const d = [['heart', '#D24B43', 12.345, -2.55, 2.125, -0.125], ['star', '#FBF8F2', -0.04, 99.95, 2, -0.004]];
  const json = Buffer.from(encode({ id: 'a', k: 'b', d }), 'base64url').toString('utf8');
  assert.equal(json, '{"id":"a","k":"b","d":[["heart","#D24B43",12.3,-2.5,2.13,-0.12],["star","#FBF8F2",0,100,2,0]]}');
  assert.equal(d[0][2], 12.345, 'the caller’s payload is left alone');
});

test('decode gives null for anything that is not a valid code, and accepts standard base64', () => {
  const b64 = (text) => Buffer.from(text, 'utf8').toString('base64url');
  for (const [label, text] of [
    ['empty', ''],
    ['length 1 modulo 4', 'eyJpZ'],
    ['not base64', '!!!!????'],
    ['not JSON', b64('hello there')],
    ['JSON null', b64('null')],
    ['no id', b64('{"k":"octopus"}')],
    ['empty kind', b64('{"id":"abc","k":""}')],
    ['id zero', b64('{"id":0,"k":"ball"}')],
    ['kind false', b64('{"id":"a","k":false}')],
    ['a string', b64('"id"')],
    ['undefined', undefined],
  ]) assert.equal(decode(text), null, label);

  // Any truthy id and kind, whatever their JSON type.
  assert.deepEqual(decode(b64('{"id":5,"k":["x"]}')), { id: 5, k: ['x'] });
  // Standard alphabet, with its padding.
  const payload = { id: 'abc', k: 'ball', n: '??>>~~~' };
  const standard = Buffer.from(JSON.stringify(payload)).toString('base64');
  assert.match(standard, /[+/]/);
  assert.match(standard, /=$/);
  assert.deepEqual(decode(standard), payload);
  // Bad UTF-8 becomes U+FFFD; a byte-order mark is dropped.
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"id":"a","k":"b","n":"x'), Buffer.from([0xff]), Buffer.from('y"}')]);
  assert.deepEqual(decode(bytes.toString('base64url')), { id: 'a', k: 'b', n: 'x\uFFFDy' });
});

test('parseLink finds the code in a pasted link; only a link to me.html itself is a remote', () => {
  const site = 'https://quibly.example/';
  for (const [text, expected] of [
    [`${site}c/${CODE}`, { raw: CODE, remote: false }],
    [`  ${site}c/${CODE}/ \n`, { raw: CODE, remote: false }],
    [`${site}home.html#${CODE}`, { raw: CODE, remote: false }],
    [`quibly-app://localhost/home.html#${CODE}`, { raw: CODE, remote: false }],
    [`${site}me.html#${CODE}`, { raw: CODE, remote: true }],
    [`me.html#${CODE}`, { raw: CODE, remote: true }],
    [`${site}awesome.html#${CODE}`, { raw: CODE, remote: false }],
    [`${site}?c=${CODE}`, { raw: CODE, remote: false }],
    [`${site}r/${CODE}`, { raw: CODE, remote: false }],
    [CODE, { raw: CODE, remote: false }],
    [`${site}c/${CODE}?utm=1`, null],
    [`${site}c/${CODE}/more`, null],
    [`${site}home.html#${CODE}#${OTHER}`, { raw: OTHER, remote: false }],
    [`${site}c/${CODE.slice(0, 19)}`, null],
    [`${site}c/AAAAAAAAAAAAAAAAAAAAAAAA`, null],
    ['', null],
    [null, null],
    [undefined, null],
    [{ toString: () => `#${CODE}` }, { raw: CODE, remote: false }],
  ]) assert.deepEqual(parseLink(text), expected, String(text));
});

test('the page’s setting follows its address, and so do the links it hands out', () => {
  const SITE = Q.DEFAULT_SETTINGS.site;
  for (const [href, web, hosted, share, remote] of [
    ['quibly-app://localhost/make.html', false, false, `${SITE}c/${CODE}`, `me.html#${CODE}`],
    ['http://127.0.0.1:8080/web/make.html?x=1#y', true, false, `http://127.0.0.1:8080/web/home.html#${CODE}`, `me.html#${CODE}`],
    ['http://localhost:5000/make.html', true, false, `http://localhost:5000/home.html#${CODE}`, `me.html#${CODE}`],
    ['https://quibly.example/make.html', true, true, `https://quibly.example/c/${CODE}`, `https://quibly.example/r/${CODE}`],
    ['https://localhost.quibly.example/sub/make.html', true, true, `https://localhost.quibly.example/c/${CODE}`, `https://localhost.quibly.example/r/${CODE}`],
    ['file:///tmp/make.html', false, false, `${SITE}c/${CODE}`, `me.html#${CODE}`],
  ]) {
    const q = quiblyAt(href);
    assert.deepEqual([q.web, q.hosted, q.shareLink(CODE), q.remoteLink(CODE)], [web, hosted, share, remote], href);
  }
  const q = quiblyAt();
  assert.equal(q.appLink(CODE), `quibly://c/${CODE}`);
  assert.equal(q.appLink(CODE, 'r'), `quibly://r/${CODE}`);
});

test('settings given by the deployment replace the built-in ones', () => {
  const q = quiblyAt('quibly-app://localhost/make.html', { settings: { site: 'https://q.example/' } });
  assert.equal(q.SITE, 'https://q.example/');
  assert.equal(q.shareLink('abc'), 'https://q.example/c/abc');
  assert.equal(q.NTFY, Q.DEFAULT_SETTINGS.relay);
});

test('pageRaw prefers the fragment, then the query, then a /c/ or /r/ path', () => {
  for (const [href, expected] of [
    [`https://q.example/c/${CODE}?c=${OTHER}#${THIRD}`, THIRD],
    [`https://q.example/c/${CODE}?c=${OTHER}`, OTHER],
    [`https://q.example/c/${CODE}`, CODE],
    [`https://q.example/r/${CODE}/extra?x=1`, CODE],
    [`https://q.example/home.html#anything at all`, 'anything%20at%20all'],
    [`https://q.example/home.html?c=a%2Bb%20c`, 'a+b c'],
    [`https://q.example/x/c/${CODE}`, ''],
    [`https://q.example/c/short`, ''],
    [`https://q.example/home.html#`, ''],
    [`quibly-app://localhost/home.html#${CODE}`, CODE],
  ]) assert.equal(quiblyAt(href).pageRaw(), expected, href);
});

test('pinHash is the first 8 bytes of SHA-256 over "quibly:<id>:<pin>", in hex', async () => {
  const q = quiblyAt();
  // printf 'quibly:k7m2xq9rtw4p:0420' | sha256sum
  assert.equal(await q.pinHash('k7m2xq9rtw4p', '0420'), '6335d65d8394622a');
  assert.equal(await q.pinHash('k7m2xq9rtw4p', '0421'), '991ef4a2d029f076');
});

test('newId draws 12 characters of the id alphabet, each byte modulo 31', () => {
  const bytes = [0, 1, 30, 31, 62, 255, 8, 9, 100, 200, 7, 29];
  const q = quiblyAt('quibly-app://localhost/', { random: (n) => Uint8Array.from(bytes.slice(0, n)) });
  assert.equal(q.newId(), 'ab9aahjkhrh8');
  const real = quiblyAt().newId();
  assert.match(real, /^[abcdefghjkmnpqrstuvwxyz2-9]{12}$/);
});

test('spec gives the renderer kind, colours and patches; unknown kinds are octopuses', () => {
  const q = quiblyAt();
  assert.deepEqual(q.spec(PAYLOAD), {
    kind: 'llama', front: '#EFE6D6', back: '#C38B5A',
    decor: [
      { type: 'heart', colour: '#D24B43', x: 60.5, y: 130, size: 2.2, rot: -0.2 },
      { type: 'star', colour: '#F1CB55', x: 140, y: 80, size: 2.5, rot: 0.3 },
    ],
  });
  for (const k of ['dragon', 'constructor', 'toString'])
    assert.deepEqual(q.spec({ id: 'a', k, f: '#000000', b: '#FFFFFF' }), { kind: 'octopus', front: '#000000', back: '#FFFFFF', decor: [] });
});

test('ago rounds halves up and words the elapsed time', () => {
  const q = quiblyAt();
  const at = (seconds) => q.clock.now - seconds * 1000;
  for (const [seconds, expected] of [
    [0, 'just now'], [29, 'just now'], [59.4, 'just now'], [59.5, '1 min ago'], [89, '1 min ago'],
    [90, '2 min ago'], [300, '5 min ago'], [3599, '60 min ago'], [3600, '1 h ago'], [86399, '24 h ago'],
    [86400, '1 d ago'], [3 * 86400 + 43200, '4 d ago'], [-3600, 'just now'],
  ]) assert.equal(q.ago(at(seconds)), expected, `${seconds} s`);
  assert.equal(agoText(0, 1_500), 'just now');
});

test('remember keeps the made list newest first, one entry per id, at most 20', () => {
  const q = quiblyAt();
  assert.deepEqual(q.made(), []);
  for (let i = 0; i < 21; i++) {
    q.clock.now = 1000 + i;
    q.remember({ id: `id${i}`, n: `n${i}`, k: 'ball' }, `raw${i}`);
  }
  const list = q.made();
  assert.equal(list.length, 20);
  assert.deepEqual(list[0], { id: 'id20', name: 'n20', kind: 'ball', raw: 'raw20', at: 1020 });
  assert.equal(list[19].id, 'id1', 'the oldest went');
  assert.equal(q.isMine('id0'), false);
  assert.equal(q.isMine('id5'), true);

  q.clock.now = 5000;
  q.remember({ id: 'id5', n: 'Renamed', k: 'llama' }, 'rawNew');
  assert.deepEqual(q.made().slice(0, 2).map((e) => [e.id, e.name, e.kind, e.raw, e.at]),
    [['id5', 'Renamed', 'llama', 'rawNew', 5000], ['id20', 'n20', 'ball', 'raw20', 1020]]);
  assert.equal(q.made().length, 20);
  assert.equal(q.made().filter((e) => e.id === 'id5').length, 1);
});

test('the store keeps JSON values under "quibly:" keys and never throws', () => {
  const q = quiblyAt();
  q.store.set('home', CODE);
  q.store.set('icon-abc', 1);
  q.store.set('conn-abc', { home: 5, seen: 0 });
  assert.deepEqual([q.store.get('home'), q.store.get('icon-abc'), q.store.get('conn-abc')], [CODE, 1, { home: 5, seen: 0 }]);
  assert.equal(q.storage.map.get('quibly:icon-abc'), '1');
  assert.equal(q.store.get('never'), null);
  q.storage.map.set('quibly:made', 'not json');
  assert.equal(q.store.get('made'), null);
  assert.deepEqual(q.made(), []);
  q.store.del('home');
  assert.equal(q.store.get('home'), null);

  // Storage that is refused outright, and storage whose every call throws.
  const refuse = () => { throw new Error('SecurityError'); };
  for (const storage of [refuse, () => ({ getItem: refuse, setItem: refuse, removeItem: refuse })]) {
    const blocked = makeQuibly({ location: { href: 'https://q.example/' }, storage, KINDS });
    blocked.store.set('home', CODE);
    blocked.store.del('home');
    assert.equal(blocked.store.get('home'), null);
    blocked.remember(PAYLOAD, CODE);
    assert.deepEqual(blocked.made(), []);
    assert.equal(blocked.isMine(PAYLOAD.id), false);
  }
});

test('kind and newest: no type is a mood; the newest of a type wins, the earlier on a tie', () => {
  const a = { mood: 'happy', ts: 5 };
  const b = { type: 'mood', mood: 'grumpy', ts: 9 };
  const c = { type: 'mood', mood: 'sleepy', ts: 9 };
  const h = { type: 'home', ts: 20 };
  assert.deepEqual([kind(a), kind(h), kind({ type: '' })], ['mood', 'home', 'mood']);
  for (const [list, type, expected] of [
    [[a, b, c, h], 'mood', b],
    [[c, b, a], 'mood', c],
    [[a, h], 'home', h],
    [[a, b], 'seen', null],
    [[], 'mood', null],
    [undefined, 'mood', null],
  ]) assert.equal(newest(list, type), expected);
});

// ---- Relay transport over a stubbed fetch ------------------------------------------------

function recordingFetch(answer) {
  const calls = [];
  const fetch = async (url, init = {}) => {
    calls.push({ url, ...init });
    return answer(url, init);
  };
  return { calls, fetch };
}
const response = (status, text = '') => ({ ok: status >= 200 && status < 300, status, text: async () => text });
const OLD = { id: 'oldcritter12', k: 'ball', f: '#F0D98E', b: '#4C4947' };

test('relay send posts v 2 first and then the message, and words a refusal', async () => {
  const net = recordingFetch((url) => response(url.includes('bad') ? 507 : 200));
  const q = quiblyAt('https://q.example/', { fetch: net.fetch, settings: { relay: 'https://relay.example/' } });
  await q.send(OLD, { type: 'mood', mood: 'grumpy', note: 'hi', ts: 42 });
  await q.send(OLD, { v: 3, type: 'seen', ts: 43 });
  assert.deepEqual(net.calls.map((c) => [c.url, c.method, c.body, c.headers]), [
    ['https://relay.example/quibly-v2-oldcritter12', 'POST', '{"v":2,"type":"mood","mood":"grumpy","note":"hi","ts":42}', undefined],
    ['https://relay.example/quibly-v2-oldcritter12', 'POST', '{"v":3,"type":"seen","ts":43}', undefined],
  ]);
  await assert.rejects(q.send({ ...OLD, id: 'bad' }, { mood: 'happy', ts: 1 }), { message: 'send failed: 507' });
});

test('relay history keeps the relay’s own messages with v 2, in order, and skips the rest', async () => {
  const line = (message, event = 'message') => JSON.stringify({ id: 'x', time: 1, event, topic: 't', message });
  const body = [
    line('', 'open'),
    line(JSON.stringify({ v: 2, type: 'mood', mood: 'sleepy', note: '', ts: 30 })),
    line(JSON.stringify({ v: '2', mood: 'grumpy', ts: 40 })),
    line(JSON.stringify({ mood: 'grumpy', ts: 41 })),
    line('{not json'),
    '{broken line',
    line('', 'keepalive'),
    line(JSON.stringify({ v: 2, type: 'home', ts: 10 })),
    '',
  ].join('\n');
  const net = recordingFetch((url) => (url.includes('down') ? response(502) : response(200, body)));
  const q = quiblyAt('https://q.example/', { fetch: net.fetch });
  assert.deepEqual(await q.history(OLD), [
    { v: 2, type: 'mood', mood: 'sleepy', note: '', ts: 30 },
    { v: 2, type: 'home', ts: 10 },
  ]);
  assert.equal(net.calls[0].url, 'http://127.0.0.1:8787/relay/quibly-v2-oldcritter12/json?poll=1&since=12h');
  assert.deepEqual(await q.latest(OLD), { v: 2, type: 'mood', mood: 'sleepy', note: '', ts: 30 });
  await assert.rejects(q.history({ ...OLD, id: 'down' }), { message: 'fetch failed: 502' });
  assert.equal(relayMessage('null'), null);
});

test('relay watch hands each kept event of the stream to the receiver', () => {
  const sources = [];
  class FakeEventSource { constructor(url) { this.url = url; sources.push(this); } }
  const q = quiblyAt('https://q.example/', { EventSource: FakeEventSource });
  const got = [];
  q.watch(OLD, (m) => got.push(m));
  assert.equal(sources[0].url, 'http://127.0.0.1:8787/relay/quibly-v2-oldcritter12/sse');
  for (const data of [
    JSON.stringify({ event: 'open' }),
    JSON.stringify({ event: 'message', message: JSON.stringify({ v: 2, mood: 'grumpy', ts: 7 }) }),
    JSON.stringify({ event: 'message', message: JSON.stringify({ v: '2', mood: 'happy', ts: 8 }) }),
    'garbage',
  ]) sources[0].onmessage({ data });
  assert.deepEqual(got, [{ v: 2, mood: 'grumpy', ts: 7 }]);
});

test('older links: role from the made list, the remote always open, the PIN checked against h', async () => {
  const q = quiblyAt();
  const h = await q.pinHash(OLD.id, '1234');
  assert.equal(await q.role(OLD), null);
  assert.equal(await q.canRemote(OLD), true);
  q.remember(OLD, encode(OLD));
  assert.equal(await q.role(OLD), 'maker');
  await q.leave(OLD);
  for (const [payload, pin, expected] of [
    [OLD, '0000', true],
    [{ ...OLD, h }, '1234', true],
    [{ ...OLD, h }, '1235', false],
    [{ ...OLD, h }, ' 1234', false],
  ]) assert.equal(await q.claim(payload, pin), expected, `${pin} ${payload.h}`);
});

// ---- Backend transport over a stand-in client ---------------------------------------------

// A stand-in for the backend's client library that records what the module asks of it.
function fakeBackend({ signIn = () => ({ error: null }), tables = {}, rpc = () => ({ data: null, error: null }), user = { id: 'u1' } } = {}) {
  const log = [];
  let session = null;
  const channels = [];
  const client = {
    auth: {
      getSession: async () => ({ data: { session }, error: null }),
      signInAnonymously: async () => {
        log.push(['signIn']);
        await new Promise((r) => setTimeout(r, 5));
        const result = signIn();
        if (!result.error) session = { access_token: 'tok' };
        return { data: {}, error: result.error };
      },
      getUser: async () => (session ? { data: { user }, error: null } : { data: { user: null }, error: { message: 'no user' } }),
    },
    from(table) {
      const ops = [];
      const builder = {
        then: (ok, bad) => Promise.resolve((tables[table] || (() => ({ data: [], error: null })))(ops)).then(ok, bad),
      };
      for (const name of ['select', 'eq', 'order', 'limit', 'insert']) {
        builder[name] = (...args) => {
          ops.push([name, ...args]);
          if (name === 'insert') log.push(['insert', table, ...args]);
          return builder;
        };
      }
      return builder;
    },
    rpc: async (name, args) => {
      log.push(['rpc', name, args]);
      return rpc(name, args);
    },
    channel(name) {
      const handlers = [];
      const ch = {
        name, handlers,
        on: (type, filter, fn) => { handlers.push([filter, fn]); return ch; },
        subscribe: () => { ch.subscribed = true; return ch; },
      };
      channels.push(ch);
      return ch;
    },
  };
  const created = [];
  return {
    log, channels, created,
    library: { createClient: (url, key) => { created.push([url, key]); return client; } },
  };
}

const NEW = { id: 'newcritter12', s: 1, k: 'octopus', f: '#F0AFC4', b: '#ABD0EA' };
const backendQuibly = (backend) => quiblyAt('https://q.example/', { supabase: backend.library });

test('concurrent callers share one client and one anonymous sign-in; a failed sign-in is retried', async () => {
  let fail = true;
  const backend = fakeBackend({ signIn: () => (fail ? { error: { message: 'signups closed' } } : { error: null }) });
  const q = backendQuibly(backend);
  const first = await Promise.allSettled([q.send(NEW, { mood: 'happy', ts: 1 }), q.leave(NEW)]);
  assert.deepEqual(first.map((r) => r.reason?.message), ['signups closed', 'signups closed']);
  assert.equal(backend.log.filter(([w]) => w === 'signIn').length, 1);
  fail = false;
  await Promise.all([q.send(NEW, { mood: 'happy', ts: 1 }), q.leave(NEW), q.create(NEW, 'CODE', '0420')]);
  await q.leave(NEW);
  assert.equal(backend.log.filter(([w]) => w === 'signIn').length, 2);
  assert.deepEqual(backend.created, [[Q.DEFAULT_SETTINGS.backend, Q.DEFAULT_SETTINGS.key]]);
});

test('backend send: moods insert a row, home adopts, every other type is seen', async () => {
  const backend = fakeBackend({ rpc: (name) => ({ error: name === 'adopt' ? { message: 'You made this critter' } : null }) });
  const q = backendQuibly(backend);
  await q.send(NEW, { mood: 'grumpy', note: 'ugh', ts: 1 });
  await q.send(NEW, { type: 'mood', mood: 'happy', ts: 2 });
  await q.send(NEW, { type: 'seen', ts: 3 });
  await q.send(NEW, { type: 'wave', ts: 4 });
  await assert.rejects(q.send(NEW, { type: 'home', ts: 5 }), { message: 'You made this critter' });
  await q.create(NEW, 'CODE', '0420');
  assert.deepEqual(backend.log.filter(([w]) => w !== 'signIn'), [
    ['insert', 'moods', { critter_id: NEW.id, mood: 'grumpy', note: 'ugh' }],
    ['insert', 'moods', { critter_id: NEW.id, mood: 'happy', note: '' }],
    ['rpc', 'seen', { cid: NEW.id }],
    ['rpc', 'seen', { cid: NEW.id }],
    ['rpc', 'adopt', { cid: NEW.id }],
    ['rpc', 'create_critter', { cid: NEW.id, cpayload: 'CODE', pin: '0420' }],
  ]);
});

test('backend history: the newest mood, then each partner’s home and seen; unreadable partners count as none', async () => {
  let partners = { data: [{ joined_at: '2025-06-01T10:00:00.000000+00:00', seen_at: null }, { joined_at: '2025-06-01T11:00:00+00:00', seen_at: '2025-06-01T12:00:00.5+00:00' }], error: null };
  let moods = { data: [{ mood: 'sleepy', note: 'zz', created_at: '2025-06-01T09:00:00.123456+00:00' }], error: null };
  let asked;
  const backend = fakeBackend({
    tables: {
      moods: (ops) => { asked = ops; return moods; },
      members: () => partners,
    },
  });
  const q = backendQuibly(backend);
  const t = (iso) => Date.parse(iso);
  assert.deepEqual(await q.history(NEW), [
    { type: 'mood', mood: 'sleepy', note: 'zz', ts: t('2025-06-01T09:00:00.123Z') },
    { type: 'home', ts: t('2025-06-01T10:00:00Z') },
    { type: 'home', ts: t('2025-06-01T11:00:00Z') },
    { type: 'seen', ts: t('2025-06-01T12:00:00.500Z') },
  ]);
  assert.deepEqual(asked, [['select', 'mood,note,created_at'], ['eq', 'critter_id', NEW.id], ['order', 'created_at', { ascending: false }], ['limit', 1]]);
  partners = { data: null, error: { message: 'denied' } };
  assert.deepEqual(await q.latest(NEW), { type: 'mood', mood: 'sleepy', note: 'zz', ts: t('2025-06-01T09:00:00.123Z') });
  moods = { data: [], error: null };
  assert.deepEqual(await q.history(NEW), []);
  assert.equal(await q.latest(NEW), null);
  moods = { data: null, error: { message: 'permission denied for moods' } };
  await assert.rejects(q.history(NEW), { message: 'permission denied for moods' });
});

test('backend role and canRemote follow this user’s memberships', async () => {
  let rows = { data: [], error: null };
  let asked;
  const backend = fakeBackend({ tables: { members: (ops) => { asked = ops; return rows; } } });
  const q = backendQuibly(backend);
  for (const [result, expected] of [
    [{ data: [{ role: 'partner' }, { role: 'maker' }], error: null }, 'maker'],
    [{ data: [{ role: 'partner' }], error: null }, 'partner'],
    [{ data: [], error: null }, null],
    [{ data: null, error: { message: 'boom' } }, null],
  ]) {
    rows = result;
    assert.equal(await q.role(NEW), expected);
    assert.equal(await q.canRemote(NEW), expected === 'maker');
  }
  assert.deepEqual(asked, [['select', 'role'], ['eq', 'critter_id', NEW.id], ['eq', 'user_id', 'u1']]);
  // Made on this device is not enough for a backend critter.
  q.remember(NEW, encode(NEW));
  assert.equal(await q.canRemote(NEW), false);
});

test('backend claim: true only for exactly true; errors become the two sentences', async () => {
  let answer;
  const backend = fakeBackend({ rpc: () => answer });
  const q = backendQuibly(backend);
  for (const [result, expected] of [
    [{ data: true, error: null }, true],
    [{ data: false, error: null }, false],
    [{ data: 'true', error: null }, false],
    [{ data: [true], error: null }, false],
    [{ data: null, error: { message: 'Too many wrong PINs; try later' } }, Error('Too many tries. Wait 15 minutes.')],
    [{ data: null, error: { message: 'Failed to fetch' } }, Error('Couldn’t check the PIN. Try again.')],
  ]) {
    answer = result;
    if (expected instanceof Error) await assert.rejects(q.claim(NEW, '1234'), { message: expected.message });
    else assert.equal(await q.claim(NEW, '1234'), expected);
  }
  assert.deepEqual(backend.log.at(-1), ['rpc', 'claim_remote', { cid: NEW.id, pin: '1234' }]);
});

test('backend watch subscribes to the critter’s channel and turns changes into messages', async () => {
  const backend = fakeBackend();
  const q = backendQuibly(backend);
  const got = [];
  q.watch(NEW, (m) => got.push(m));
  await new Promise((r) => setTimeout(r, 20));
  const [ch] = backend.channels;
  assert.equal(ch.name, `critter-${NEW.id}`);
  assert.equal(ch.subscribed, true);
  assert.deepEqual(ch.handlers.map(([f]) => f), [
    { event: 'INSERT', schema: 'public', table: 'moods', filter: `critter_id=eq.${NEW.id}` },
    { event: '*', schema: 'public', table: 'members', filter: `critter_id=eq.${NEW.id}` },
  ]);
  const [[, onMood], [, onMember]] = ch.handlers;
  const J = '2025-06-01T10:00:00+00:00';
  const S = '2025-06-01T10:05:00+00:00';
  onMood({ eventType: 'INSERT', new: { mood: 'grumpy', note: 'n', created_at: S } });
  onMember({ eventType: 'INSERT', new: { role: 'partner', joined_at: J, seen_at: null } });
  onMember({ eventType: 'UPDATE', new: { role: 'partner', joined_at: J, seen_at: null } });
  onMember({ eventType: 'UPDATE', new: { role: 'partner', joined_at: J, seen_at: S } });
  onMember({ eventType: 'INSERT', new: { role: 'maker', joined_at: J, seen_at: null } });
  onMember({ eventType: 'DELETE', new: {}, old: { role: 'partner' } });
  assert.deepEqual(got, [
    { type: 'mood', mood: 'grumpy', note: 'n', ts: Date.parse(S) },
    { type: 'home', ts: Date.parse(J) },
    { type: 'home', ts: Date.parse(J) },
    { type: 'seen', ts: Date.parse(S) },
  ]);

  // No client to be had: no messages and nothing thrown.
  const down = backendQuibly(fakeBackend({ signIn: () => ({ error: { message: 'offline' } }) }));
  down.watch(NEW, () => assert.fail('no messages'));
  await new Promise((r) => setTimeout(r, 20));
});

test('site calls carry the bearer token to the site; notify never fails and skips older links', async () => {
  for (const [href, expected] of [
    ['https://q.example/me.html', '/api/push/newcritter12/notify'],
    ['quibly-app://localhost/me.html', `${Q.DEFAULT_SETTINGS.site}api/push/newcritter12/notify`],
  ]) {
    const net = recordingFetch(() => response(200));
    const q = quiblyAt(href, { supabase: fakeBackend().library, fetch: net.fetch });
    await q.notify(NEW, 'mood', 'Pip is grumpy', 'ugh');
    await q.notify(OLD, 'mood', 'x', 'y');
    assert.deepEqual(net.calls, [{
      url: expected, method: 'POST',
      headers: { authorization: 'Bearer tok', 'content-type': 'application/json' },
      body: '{"event":"mood","title":"Pip is grumpy","body":"ugh"}',
    }]);
  }
  const broken = quiblyAt('https://q.example/', { supabase: fakeBackend().library, fetch: async () => { throw new TypeError('Failed to fetch'); } });
  await broken.notify(NEW, 'home', 't', 'b');
  const res = await quiblyAt('https://q.example/', { supabase: fakeBackend().library, fetch: async () => response(410) })
    .api(NEW, 'subscribe', { role: 'maker' });
  assert.equal(res.status, 410);
});

test('uploads and icons are left out where they do not belong', async () => {
  const net = recordingFetch(() => response(200));
  for (const href of ['http://127.0.0.1:8080/make.html', 'quibly-app://localhost/make.html']) {
    const q = quiblyAt(href, { supabase: fakeBackend().library, fetch: net.fetch });
    await q.ensureIcon(NEW);
    if (href.startsWith('http:')) await q.uploadPreview(NEW);
  }
  const hosted = quiblyAt('https://q.example/', { supabase: fakeBackend().library, fetch: net.fetch });
  await hosted.uploadPreview(OLD);
  await hosted.ensureIcon(OLD);
  hosted.store.set(`icon-${NEW.id}`, 1);
  await hosted.ensureIcon(NEW);
  assert.deepEqual(net.calls, []);
  // On the hosted site a stored icon is found by the check and remembered.
  hosted.store.del(`icon-${NEW.id}`);
  await hosted.ensureIcon(NEW);
  assert.deepEqual(net.calls.map((c) => c.url), [`/icon/${NEW.id}?check`]);
  assert.equal(hosted.store.get(`icon-${NEW.id}`), 1);
});
