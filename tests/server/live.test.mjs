// The live feed through supabase-js's Realtime client: a critter's changes reach its members
// within moments and nobody else.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { closeAll, madeCritter, signedIn, signedToken, sleep, startServer, until, watch } from './harness.mjs';

describe('live feed', () => {
  let server, maker, partner, outsider, clients;
  before(async () => {
    server = await startServer();
    clients = [maker, partner, outsider] = await Promise.all([1, 2, 3].map(() => signedIn(server)));
  });
  after(async () => {
    await closeAll(clients);
    await server.stop();
  });

  it('delivers mood inserts and member changes to members, and nothing to others', async () => {
    const cid = await madeCritter(maker);
    await partner.rpc('adopt', { cid });
    const [toMaker, toPartner, toOutsider] = await Promise.all(clients.map((c) => watch(c, cid)));

    await maker.from('moods').insert({ critter_id: cid, mood: 'grumpy', note: 'rain' });
    await until(() => toPartner.length === 1, 'the mood at the partner');
    const mood = toPartner[0];
    assert.equal(mood.eventType, 'INSERT');
    assert.equal(mood.table, 'moods');
    assert.equal(mood.new.mood, 'grumpy');
    assert.equal(mood.new.note, 'rain');
    assert.ok(Math.abs(Date.parse(mood.new.created_at) - Date.now()) < 60_000);

    await partner.rpc('seen', { cid });
    await until(() => toMaker.length === 2, 'the seen update at the maker');
    const seen = toMaker[1];
    assert.equal(seen.eventType, 'UPDATE');
    assert.equal(seen.new.role, 'partner');
    assert.ok(seen.new.seen_at >= seen.new.joined_at);
    assert.equal(seen.old.seen_at, null);

    const second = await signedIn(server);
    clients.push(second);
    await second.rpc('adopt', { cid });
    await until(() => toMaker.length === 3, 'the adoption at the maker');
    assert.equal(toMaker[2].eventType, 'INSERT');
    assert.equal(toMaker[2].new.user_id, second.userId);

    await sleep(200);
    assert.deepEqual(toOutsider, [], 'an outsider on the same channel receives nothing');
  });

  it('stops delivering to a partner who left', async () => {
    const cid = await madeCritter(maker);
    await partner.rpc('adopt', { cid });
    const toPartner = await watch(partner, cid);
    await partner.rpc('leave', { cid });
    await maker.from('moods').insert({ critter_id: cid, mood: 'happy', note: '' });
    const toMaker = await watch(maker, cid);
    await maker.from('moods').insert({ critter_id: cid, mood: 'sleepy', note: '' });
    await until(() => toMaker.length === 1, 'the mood at the maker');
    await sleep(200);
    assert.deepEqual(toPartner, []);
  });

  it('refuses to join without a valid token', async () => {
    const cid = await madeCritter(maker);
    const now = Math.floor(Date.now() / 1000);
    const expired = signedToken(server, { sub: maker.userId, session_id: 'x', iat: now - 7200, exp: now - 60 });
    for (const token of ['not-a-token', expired]) {
      const socket = new WebSocket(`${server.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${encodeURIComponent('sb_publishable_quibly-local-development-key000')}&vsn=2.0.0`);
      await new Promise((resolve) => socket.addEventListener('open', resolve));
      const reply = new Promise((resolve) => socket.addEventListener('message', (e) => resolve(JSON.parse(e.data))));
      socket.send(JSON.stringify(['1', '1', `realtime:critter-${cid}`, 'phx_join', { config: { postgres_changes: [] }, access_token: token }]));
      const [, , , event, payload] = await reply;
      assert.equal(event, 'phx_reply');
      assert.equal(payload.status, 'error');
      socket.close();
    }
  });
});
