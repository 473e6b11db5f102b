// Push subscriptions and alerts: members keep subscriptions for their own roles, and an alert
// from one side of a critter is queued for the other side's subscriptions.
import assert from 'node:assert/strict';
import { createECDH, randomBytes } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { bearer, critterWithPartner, madeCritter, newCritterId, signedIn, startServer } from './harness.mjs';

// A browser's push subscription in its standard JSON form, with keys of the right sizes.
function browserSubscription() {
  const ecdh = createECDH('prime256v1');
  ecdh.generateKeys();
  return {
    endpoint: `https://push.example.test/send/${randomBytes(16).toString('base64url')}`,
    expirationTime: null,
    keys: { p256dh: ecdh.getPublicKey().toString('base64url'), auth: randomBytes(16).toString('base64url') },
  };
}

describe('push', () => {
  let server, maker, partner, stranger, cid;
  const post = async (path, body, client) =>
    fetch(server.url + path, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...(await bearer(client)) },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
  const subscribe = (client, role, sub = browserSubscription(), id = cid) =>
    post(`/api/push/${id}/subscribe`, { role, sub, url: role === 'maker' ? '/r/CODE' : '/c/CODE' }, client);
  const notify = async (client, event, id = cid) => {
    const res = await post(`/api/push/${id}/notify`, { event, title: 'Pip is happy', body: 'Ann flipped Pip' }, client);
    return { status: res.status, ...(await res.json()) };
  };

  before(async () => {
    server = await startServer();
    ({ maker, partner, stranger, cid } = await critterWithPartner(server));
  });
  after(() => server.stop());

  it('queues a flip for the partner\'s devices and a homecoming for the maker\'s', async () => {
    assert.equal((await notify(maker, 'mood')).queued, 0, 'nobody subscribed yet');
    const phone = browserSubscription();
    assert.equal((await subscribe(partner, 'partner', phone)).status, 201);
    assert.equal((await subscribe(partner, 'partner', phone)).status, 201, 'subscribing again renews');
    assert.equal((await subscribe(partner, 'partner')).status, 201, 'a second device');
    assert.equal((await subscribe(maker, 'maker')).status, 201);
    assert.deepEqual(await notify(maker, 'mood'), { status: 202, queued: 2 });
    assert.deepEqual(await notify(partner, 'home'), { status: 202, queued: 1 });
  });

  it('refuses callers outside the role, unknown critters and bad bodies, storing nothing', async () => {
    const other = await madeCritter(maker);
    const unknown = newCritterId();
    const sub = browserSubscription();
    const cases = [
      ['no sign-in', () => post(`/api/push/${other}/subscribe`, { role: 'maker', sub, url: '/r/x' }), 401],
      ['stranger', () => subscribe(stranger, 'partner', sub, other), 403],
      ['maker as partner', () => subscribe(maker, 'partner', sub, other), 403],
      ['partner as maker', () => subscribe(partner, 'maker', sub), 403],
      ['unknown critter', () => subscribe(maker, 'maker', sub, unknown), 404],
      ['not a critter id', () => subscribe(maker, 'maker', sub, '..%2fsecrets'), 404],
      ['bad role', () => subscribe(maker, 'owner', sub, other), 400],
      ['plain http endpoint', () => subscribe(maker, 'maker', { ...sub, endpoint: 'http://127.0.0.1:22/' }, other), 400],
      ['short key', () => subscribe(maker, 'maker', { ...sub, keys: { ...sub.keys, p256dh: 'AAAA' } }, other), 400],
      ['no keys', () => subscribe(maker, 'maker', { endpoint: sub.endpoint }, other), 400],
      ['another site\'s page', () => post(`/api/push/${other}/subscribe`, { role: 'maker', sub, url: '//evil.test/' }, maker), 400],
      ['not JSON', () => post(`/api/push/${other}/subscribe`, '{"role":', maker), 400],
      ['stranger notifies', () => post(`/api/push/${other}/notify`, { event: 'mood', title: 't', body: 'b' }, stranger), 403],
      ['partner sends a mood', () => post(`/api/push/${cid}/notify`, { event: 'mood', title: 't', body: 'b' }, partner), 403],
      ['unknown event', () => post(`/api/push/${other}/notify`, { event: 'poke', title: 't', body: 'b' }, maker), 400],
      ['huge body', () => post(`/api/push/${other}/notify`, { event: 'mood', title: 't', body: 'b'.repeat(600) }, maker), 400],
      ['unknown action', () => post(`/api/push/${other}/unsubscribe`, {}, maker), 404],
    ];
    for (const [what, send, status] of cases) {
      const res = await send();
      assert.equal(res.status, status, what);
      assert.ok((await res.json()).message, what);
    }
    assert.equal((await stranger.rpc('adopt', { cid: other })).error, null);
    assert.deepEqual(await notify(maker, 'mood', other), { status: 202, queued: 0 },
      'the stranger\'s refused subscription was not kept for when they join');
    const get = await fetch(`${server.url}/api/push/${cid}/notify`);
    assert.equal(get.status, 405);
  });

  it('stops alerting a partner who left', async () => {
    const left = await madeCritter(maker);
    const leaver = await signedIn(server);
    assert.equal((await leaver.rpc('adopt', { cid: left })).error, null);
    assert.equal((await subscribe(leaver, 'partner', browserSubscription(), left)).status, 201);
    assert.equal((await notify(maker, 'mood', left)).queued, 1);
    assert.equal((await leaver.rpc('leave', { cid: left })).error, null);
    assert.equal((await notify(maker, 'mood', left)).queued, 0);
  });
});
