// Sign-in through the real supabase-js: anonymous sign-up, stored session reuse, refresh,
// getUser, refused tokens and the per-address sign-up limit.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { KEY, device, signedIn, signedToken, startServer } from './harness.mjs';

describe('sign-in', () => {
  let server;
  before(async () => (server = await startServer()));
  after(() => server.stop());

  it('signs in anonymously and knows the user', async () => {
    const client = device(server);
    const { data, error } = await client.auth.signInAnonymously();
    assert.equal(error, null);
    assert.match(data.user.id, /^[0-9a-f-]{36}$/);
    assert.equal(data.user.is_anonymous, true);
    assert.equal(data.session.expires_in, 3600);
    const user = await client.auth.getUser();
    assert.equal(user.error, null);
    assert.equal(user.data.user.id, data.user.id);
  });

  it('reuses the stored session on the same device instead of signing up again', async () => {
    const first = await signedIn(server);
    const again = device(server, first.storage_);
    const { data } = await again.auth.getSession();
    assert.equal(data.session.user.id, first.userId);
    const user = await again.auth.getUser();
    assert.equal(user.data.user.id, first.userId);
  });

  it('refreshes a session once, with a new refresh token each time', async () => {
    const client = await signedIn(server);
    const before = (await client.auth.getSession()).data.session;
    const { data, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.equal(data.user.id, client.userId);
    assert.notEqual(data.session.refresh_token, before.refresh_token);
    assert.equal((await client.auth.getUser()).data.user.id, client.userId);

    const replay = await fetch(`${server.url}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: KEY, authorization: `Bearer ${KEY}`, 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: before.refresh_token }),
    });
    assert.equal(replay.status, 400);
    assert.match((await replay.json()).msg, /Invalid Refresh Token/);
  });

  it('refuses forged and expired tokens for the user and for tables', async () => {
    const client = await signedIn(server);
    const { access_token } = (await client.auth.getSession()).data.session;
    const now = Math.floor(Date.now() / 1000);
    const claims = { sub: client.userId, session_id: 'x', role: 'authenticated' };
    const tokens = {
      'tampered signature': access_token.slice(0, -4) + (access_token.endsWith('AAAA') ? 'BBBB' : 'AAAA'),
      'alg none': `${Buffer.from('{"alg":"none"}').toString('base64url')}.${access_token.split('.')[1]}.`,
      expired: signedToken(server, { ...claims, iat: now - 7200, exp: now - 3600 }),
    };
    for (const [name, token] of Object.entries(tokens)) {
      const user = await fetch(`${server.url}/auth/v1/user`, {
        headers: { apikey: KEY, authorization: `Bearer ${token}` },
      });
      assert.equal(user.status, 403, name);
      const read = await fetch(`${server.url}/rest/v1/moods?select=mood`, {
        headers: { apikey: KEY, authorization: `Bearer ${token}` },
      });
      assert.equal(read.status, 401, name);
      assert.ok((await read.json()).message, name);
    }
  });

  it('refuses requests with another API key', async () => {
    const other = 'sb_publishable_someone-elses-key-0000000000000';
    for (const path of ['/auth/v1/signup', '/rest/v1/rpc/adopt']) {
      const response = await fetch(server.url + path, {
        method: 'POST',
        headers: { apikey: other, authorization: `Bearer ${other}`, 'content-type': 'application/json' },
        body: '{}',
      });
      assert.equal(response.status, 401, path);
    }
  });
});

describe('sign-up limit per client address', () => {
  let server;
  before(async () => (server = await startServer({ args: ['--signups-per-hour', '3'] })));
  after(() => server.stop());

  it('refuses sign-ups past the limit with a 429 the client reports', async () => {
    for (let i = 0; i < 3; i++) await signedIn(server);
    const { error } = await device(server).auth.signInAnonymously();
    assert.equal(error.status, 429);
    assert.match(error.message, /rate limit/);
  });
});
