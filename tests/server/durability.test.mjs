// What a client was told succeeded survives the server being killed outright right after.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { madeCritter, signedIn, startServer, device } from './harness.mjs';

describe('durability', () => {
  it('loses nothing when killed with SIGKILL right after answering', async () => {
    const first = await startServer();
    const maker = await signedIn(first);
    const partner = await signedIn(first);
    const cid = await madeCritter(maker);
    assert.equal((await partner.rpc('adopt', { cid })).error, null);
    assert.equal((await partner.rpc('seen', { cid })).error, null);
    const { error } = await maker.from('moods').insert({ critter_id: cid, mood: 'grumpy', note: 'last words' });
    assert.equal(error, null);
    await first.kill('SIGKILL');

    const second = await startServer({ dataDir: first.dataDir });
    try {
      // The same devices, with their stored sessions, against the restarted server.
      const makerAgain = device(second, maker.storage_);
      const partnerAgain = device(second, partner.storage_);
      const mood = await partnerAgain.from('moods').select('mood,note').eq('critter_id', cid);
      assert.deepEqual(mood.data, [{ mood: 'grumpy', note: 'last words' }]);
      const partners = await makerAgain.from('members').select('seen_at').eq('critter_id', cid).eq('role', 'partner');
      assert.equal(partners.data.length, 1);
      assert.notEqual(partners.data[0].seen_at, null);
      const refreshed = await makerAgain.auth.refreshSession();
      assert.equal(refreshed.error, null, 'refresh tokens survive too');
    } finally {
      await second.kill('SIGTERM');
      await first.stop();
    }
  });
});
