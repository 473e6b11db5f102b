// Critters through the real supabase-js: register, adopt, moods, members, role, leave and the
// PIN-guarded remote claim, with the access rules between maker, partner and outsider.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { critterCode, device, madeCritter, newCritterId, signedIn, startServer } from './harness.mjs';

const TIMESTAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00$/;

async function newestMood(client, cid) {
  return client
    .from('moods')
    .select('mood,note,created_at')
    .eq('critter_id', cid)
    .order('created_at', { ascending: false })
    .limit(1);
}

async function partners(client, cid) {
  return client.from('members').select('joined_at,seen_at').eq('critter_id', cid).eq('role', 'partner');
}

async function roles(client, cid) {
  const { data } = await client.from('members').select('role').eq('critter_id', cid).eq('user_id', client.userId);
  return data.map((row) => row.role).sort();
}

describe('critters', () => {
  let server, maker, partner, outsider;
  before(async () => {
    server = await startServer();
    [maker, partner, outsider] = await Promise.all([1, 2, 3].map(() => signedIn(server)));
  });
  after(() => server.stop());

  it('registers a critter for its maker only; the maker may register it again', async () => {
    const cid = await madeCritter(maker);
    assert.deepEqual(await roles(maker, cid), ['maker']);
    const again = await maker.rpc('create_critter', { cid, cpayload: critterCode(cid, 'Bo'), pin: '4321' });
    assert.equal(again.error, null);
    const stolen = await outsider.rpc('create_critter', { cid, cpayload: critterCode(cid), pin: '0000' });
    assert.equal(stolen.error.code, '42501');
    assert.deepEqual(await roles(outsider, cid), []);
  });

  it('lets a partner adopt, but not the maker ("made this")', async () => {
    const cid = await madeCritter(maker);
    const refused = await maker.rpc('adopt', { cid });
    assert.match(refused.error.message, /made this/);
    assert.equal((await partner.rpc('adopt', { cid })).error, null);
    assert.equal((await partner.rpc('adopt', { cid })).error, null, 'adopting twice is harmless');
    assert.deepEqual(await roles(partner, cid), ['partner']);
    const { data } = await partners(maker, cid);
    assert.equal(data.length, 1);
    assert.match(data[0].joined_at, TIMESTAMP);
    assert.equal(data[0].seen_at, null);
    const unknown = await partner.rpc('adopt', { cid: newCritterId() });
    assert.match(unknown.error.message, /unknown critter/);
  });

  it('takes moods from the maker only and shows them to members only, newest first', async () => {
    const cid = await madeCritter(maker);
    await partner.rpc('adopt', { cid });
    for (const [mood, note] of [['happy', ''], ['grumpy', 'ugh'], ['sleepy', 'zzz']]) {
      const { error } = await maker.from('moods').insert({ critter_id: cid, mood, note });
      assert.equal(error, null);
    }
    for (const reader of [maker, partner]) {
      const { data, error } = await newestMood(reader, cid);
      assert.equal(error, null);
      assert.equal(data.length, 1);
      assert.deepEqual(Object.keys(data[0]), ['mood', 'note', 'created_at']);
      assert.equal(data[0].mood, 'sleepy');
      assert.equal(data[0].note, 'zzz');
      assert.match(data[0].created_at, TIMESTAMP);
      assert.ok(Math.abs(Date.parse(data[0].created_at) - Date.now()) < 60_000);
    }
    const all = await maker.from('moods').select('mood').eq('critter_id', cid).order('created_at');
    assert.deepEqual(all.data.map((r) => r.mood), ['happy', 'grumpy', 'sleepy']);

    for (const writer of [partner, outsider]) {
      const { error } = await writer.from('moods').insert({ critter_id: cid, mood: 'happy', note: 'hi' });
      assert.equal(error.code, '42501');
    }
    assert.deepEqual((await newestMood(outsider, cid)).data, []);
    assert.deepEqual((await partners(outsider, cid)).data, []);
    assert.equal((await newestMood(maker, cid)).data[0].note, 'zzz', 'refused inserts stored nothing');
  });

  it('never lets clients write members directly', async () => {
    const cid = await madeCritter(maker);
    const { error } = await outsider
      .from('members')
      .insert({ critter_id: cid, user_id: outsider.userId, role: 'maker' });
    assert.equal(error.code, '42501');
    assert.deepEqual(await roles(outsider, cid), []);
  });

  it('marks a partner seen, and refuses seen from someone who is no partner', async () => {
    const cid = await madeCritter(maker);
    await partner.rpc('adopt', { cid });
    assert.equal((await partner.rpc('seen', { cid })).error, null);
    const { data } = await partners(maker, cid);
    assert.match(data[0].seen_at, TIMESTAMP);
    assert.ok(data[0].seen_at >= data[0].joined_at);
    assert.ok((await outsider.rpc('seen', { cid })).error);
  });

  it('ends a membership on leave: no more reads, no more moods', async () => {
    const cid = await madeCritter(maker);
    await partner.rpc('adopt', { cid });
    await maker.from('moods').insert({ critter_id: cid, mood: 'happy', note: '' });
    assert.equal((await partner.rpc('leave', { cid })).error, null);
    assert.deepEqual(await roles(partner, cid), []);
    assert.deepEqual((await newestMood(partner, cid)).data, []);
    assert.deepEqual((await partners(maker, cid)).data, []);
    const other = await madeCritter(maker);
    assert.equal((await maker.rpc('leave', { cid: other })).error, null);
    const { error } = await maker.from('moods').insert({ critter_id: other, mood: 'happy', note: '' });
    assert.equal(error.code, '42501');
  });
});

describe('remote claim with a PIN', () => {
  let server, maker;
  before(async () => {
    server = await startServer();
    maker = await signedIn(server);
  });
  after(() => server.stop());

  it('makes a caller with the right PIN a maker, who may then send moods', async () => {
    const cid = await madeCritter(maker, '2468');
    const second = await signedIn(server);
    const wrong = await second.rpc('claim_remote', { cid, pin: '1357' });
    assert.equal(wrong.error, null);
    assert.equal(wrong.data, false);
    assert.deepEqual(await roles(second, cid), []);
    const { data, error } = await second.rpc('claim_remote', { cid, pin: '2468' });
    assert.equal(error, null);
    assert.equal(data, true);
    assert.deepEqual(await roles(second, cid), ['maker']);
    assert.equal((await second.from('moods').insert({ critter_id: cid, mood: 'grumpy', note: '' })).error, null);
  });

  it('locks one caller out after 5 wrong tries, even for the right PIN', async () => {
    const cid = await madeCritter(maker, '2468');
    const guesser = await signedIn(server);
    for (let i = 0; i < 5; i++) {
      assert.equal((await guesser.rpc('claim_remote', { cid, pin: `000${i}` })).data, false);
    }
    const locked = await guesser.rpc('claim_remote', { cid, pin: '2468' });
    assert.match(locked.error.message, /too many/);
    assert.deepEqual(await roles(guesser, cid), []);
    const other = await signedIn(server);
    assert.equal((await other.rpc('claim_remote', { cid, pin: '2468' })).data, true, 'others still may');
  });

  it('locks the critter for everyone after 20 wrong tries from many callers', async () => {
    const cid = await madeCritter(maker, '2468');
    for (let caller = 0; caller < 5; caller++) {
      const guesser = await signedIn(server);
      for (let i = 0; i < 4; i++) {
        assert.equal((await guesser.rpc('claim_remote', { cid, pin: `1${caller}0${i}` })).data, false);
      }
    }
    const fresh = await signedIn(server);
    const locked = await fresh.rpc('claim_remote', { cid, pin: '2468' });
    assert.match(locked.error.message, /too many/);
  });

  it('refuses callers who are not signed in', async () => {
    const cid = await madeCritter(maker);
    const { error } = await device(server).rpc('claim_remote', { cid, pin: '1234' });
    assert.equal(error.code, '42501');
  });
});
