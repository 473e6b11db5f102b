// The HTTP surface: CORS for the app's own origin, the pages from the web folder, and bad input
// of every kind answered with a 4xx JSON error while nothing is stored and serving goes on.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { KEY, critterCode, madeCritter, newCritterId, signedIn, startServer } from './harness.mjs';

describe('HTTP surface', () => {
  let server, maker, token, cid;
  before(async () => {
    server = await startServer();
    maker = await signedIn(server);
    token = (await maker.auth.getSession()).data.session.access_token;
    cid = await madeCritter(maker);
    await maker.from('moods').insert({ critter_id: cid, mood: 'happy', note: 'first' });
  });
  after(() => server.stop());

  const call = (method, path, { body, headers = {} } = {}) =>
    fetch(server.url + path, {
      method,
      headers: {
        apikey: KEY,
        authorization: `Bearer ${token}`,
        'content-type': 'application/json',
        ...headers,
      },
      body: typeof body === 'string' || body === undefined ? body : JSON.stringify(body),
    });

  it('answers CORS preflights and requests from the app origin', async () => {
    const origin = 'quibly-app://localhost';
    const preflight = await fetch(`${server.url}/rest/v1/rpc/adopt`, {
      method: 'OPTIONS',
      headers: {
        origin,
        'access-control-request-method': 'POST',
        'access-control-request-headers':
          'authorization,apikey,x-client-info,x-supabase-api-version,content-type,content-profile',
      },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), '*');
    const allowed = preflight.headers.get('access-control-allow-headers').split(/,\s*/);
    for (const header of ['authorization', 'apikey', 'x-client-info', 'x-supabase-api-version',
      'content-type', 'content-profile', 'accept-profile', 'prefer', 'x-retry-count']) {
      assert.ok(allowed.includes(header), header);
    }
    assert.match(preflight.headers.get('access-control-allow-methods'), /POST/);
    const read = await call('GET', `/rest/v1/moods?select=mood&critter_id=eq.${cid}`, { headers: { origin } });
    assert.equal(read.headers.get('access-control-allow-origin'), '*');
  });

  it('serves the pages of the web folder with their content types', async () => {
    const page = await fetch(`${server.url}/home.html`);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /^text\/html/);
    assert.match(await page.text(), /<html/i);
  });

  const otherId = newCritterId();
  const BAD = [
    ['malformed JSON insert', 'POST', '/rest/v1/moods', '{"critter_id":', 400],
    ['insert of an unknown column', 'POST', '/rest/v1/moods', { critter_id: 'x', mood: 'happy', colour: 'red' }, 400],
    ['insert that sets the time', 'POST', '/rest/v1/moods', { critter_id: 'c', mood: 'happy', created_at: '2001-01-01' }, 403],
    ['mood outside the three', 'POST', '/rest/v1/moods', { mood: 'angry', note: '' }, 400, true],
    ['note that is not text', 'POST', '/rest/v1/moods', { mood: 'happy', note: 5 }, 400, true],
    ['malformed critter id', 'POST', '/rest/v1/moods', { critter_id: 'ABC', mood: 'happy', note: '' }, 400],
    ['oversized body', 'POST', '/rest/v1/moods', { mood: 'happy', note: 'x'.repeat(100_000) }, 413, true],
    ['select of an unknown column', 'GET', '/rest/v1/moods?select=mood,secret', undefined, 400],
    ['unknown operator', 'GET', '/rest/v1/moods?critter_id=like.abc', undefined, 400],
    ['filter on a time', 'GET', '/rest/v1/moods?created_at=eq.2020', undefined, 400],
    ['limit that is no number', 'GET', '/rest/v1/moods?limit=1;drop', undefined, 400],
    ['broken escape in the query', 'GET', '/rest/v1/moods?select=%zz', undefined, 400],
    ['unknown table', 'GET', '/rest/v1/users', undefined, 404],
    ['path below a table', 'GET', '/rest/v1/moods/1', undefined, 404],
    ['update of a table', 'PATCH', '/rest/v1/moods?critter_id=eq.x', { note: 'x' }, 405],
    ['another schema', 'GET', '/rest/v1/moods', undefined, 406, false, { 'accept-profile': 'auth' }],
    ['procedure with a malformed id', 'POST', '/rest/v1/rpc/adopt', { cid: '../../etc' }, 400],
    ['procedure with a number for a text', 'POST', '/rest/v1/rpc/adopt', { cid: 5 }, 400],
    ['procedure missing an argument', 'POST', '/rest/v1/rpc/create_critter', { cid: otherId }, 404],
    ['procedure with an extra argument', 'POST', '/rest/v1/rpc/adopt', { cid: otherId, role: 'maker' }, 404],
    ['procedure body that is no object', 'POST', '/rest/v1/rpc/adopt', '[1]', 400],
    ['PIN that is not four digits', 'POST', '/rest/v1/rpc/create_critter', { cid: otherId, cpayload: critterCode(otherId), pin: '12a4' }, 400],
    ['code of another critter', 'POST', '/rest/v1/rpc/create_critter', { cid: otherId, cpayload: critterCode(newCritterId()), pin: '1234' }, 400],
    ['code that is not base64url', 'POST', '/rest/v1/rpc/create_critter', { cid: otherId, cpayload: '!!!!', pin: '1234' }, 400],
    ['unknown procedure', 'POST', '/rest/v1/rpc/drop_everything', {}, 404],
    ['unknown sign-in route', 'POST', '/auth/v1/admin/users', {}, 404],
    ['sign-up with a password', 'POST', '/auth/v1/signup', { email: 'a@b.c', password: 'x' }, 422],
    ['malformed sign-up body', 'POST', '/auth/v1/signup', 'nope', 400],
    ['other grant type', 'POST', '/auth/v1/token?grant_type=password', { password: 'x' }, 400],
    ['unknown page', 'GET', '/no/such/page.html', undefined, 404],
    ['path out of the web folder', 'GET', '/..%2f..%2f..%2fetc%2fpasswd', undefined, 404],
    ['hidden file', 'GET', '/.git/config', undefined, 404],
    ['live feed without upgrade', 'GET', '/realtime/v1/websocket', undefined, 426],
  ];

  it('answers each kind of bad input with a 4xx JSON error and stores nothing', async () => {
    for (const [name, method, path, body, status, forCritter, headers] of BAD) {
      const payload = forCritter ? { critter_id: cid, ...body } : body;
      const response = await call(method, path, { body: payload, headers });
      assert.equal(response.status, status, name);
      assert.match(response.headers.get('content-type'), /application\/json/, name);
      const error = await response.json();
      assert.equal(typeof (error.message ?? error.msg), 'string', name);
    }
    const { data } = await maker.from('moods').select('note').eq('critter_id', cid);
    assert.deepEqual(data, [{ note: 'first' }]);
    const { data: members } = await maker.from('members').select('role').eq('critter_id', otherId);
    assert.deepEqual(members, []);
  });

  it('binds request text as values: quotes in a filter match nothing and harm nothing', async () => {
    const { data, error } = await maker.from('moods').select('note').eq('critter_id', `${cid}' OR '1'='1`);
    assert.equal(error, null);
    assert.deepEqual(data, []);
    assert.equal((await maker.from('moods').select('note').eq('critter_id', cid)).data.length, 1);
  });

  it('answers a malformed HTTP request with 400 and keeps serving', async () => {
    const reply = await new Promise((resolve, reject) => {
      const socket = connect(Number(new URL(server.url).port), '127.0.0.1');
      let text = '';
      socket.on('data', (chunk) => (text += chunk));
      socket.on('end', () => resolve(text));
      socket.on('error', reject);
      socket.write('GARBAGE \x01\x02 HTTP/9\r\n\r\n');
    });
    assert.match(reply, /^HTTP\/1\.1 400/);
    assert.equal((await fetch(`${server.url}/home.html`)).status, 200);
  });
});
