// The shared module's backend transport in Chromium against a running quibly-server (named by
// QUIBLY_SERVER): browser contexts as devices, each with its own store and sign-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from '../support/browser.mjs';

const SERVER = process.env.QUIBLY_SERVER;
const skip = SERVER ? false : 'QUIBLY_SERVER does not name a quibly-server binary';

let server, browser;
before(async () => {
  if (skip) return;
  const { startServer } = await import('../server/harness.mjs');
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// A device: its own browser context with a page that loads the scripts from the server.
async function device() {
  const context = await browser.newContext();
  const page = await context.newPage();
  const signups = [];
  page.on('request', (r) => { if (r.url().endsWith('/auth/v1/signup')) signups.push(r.url()); });
  // A page the server itself serves (a routed page would count as public and be kept off
  // the loopback's live feed), then the settings and scripts as the pages load them.
  const open = async () => {
    await page.goto(`${server.url}/home.html`);
    await page.evaluate((url) => {
      window.QUIBLY_SETTINGS = { backend: url, site: url + '/', relay: url + '/relay/' };
      window.got = [];
    }, server.url);
    for (const script of ['assets/critters', 'assets/supabase', 'assets/quibly']) await page.addScriptTag({ url: script });
  };
  await open();
  return { page, context, signups, open, run: (fn, arg) => page.evaluate(fn, arg) };
}

// Starts watching the critter and waits until its live channel is joined.
async function watching(dev, payload) {
  await dev.run(async (p) => {
    Quibly.watch(p, (m) => got.push(m));
    window.client = await Quibly.db();
  }, payload);
  await dev.page.waitForFunction(() => client.getChannels().some((c) => c.state === 'joined'));
}

const HOSTILE = `<img src=x onerror="alert('n')">`;

test('two devices share a backend critter: create, adopt, moods live and in history, roles, leave', { skip }, async () => {
  const maker = await device();
  const partner = await device();
  try {
    const { payload, raw } = await maker.run(async (hostile) => {
      const payload = { id: Quibly.newId(), s: 1, k: 'octopus', f: '#F0AFC4', b: '#ABD0EA', n: hostile, m: 'Ann', w: hostile, d: [] };
      const raw = Quibly.encode(payload);
      await Quibly.create(payload, raw, '0420');
      return { payload, raw };
    }, HOSTILE);
    assert.deepEqual(await maker.run(async (p) => [await Quibly.role(p), await Quibly.canRemote(p)], payload), ['maker', true]);

    // The partner opens the link (its code carries the hostile name unchanged) and takes it home.
    assert.deepEqual(await partner.run((raw) => Quibly.decode(raw).n, raw), HOSTILE);
    assert.deepEqual(await partner.run(async (p) => [await Quibly.role(p), await Quibly.canRemote(p)], payload), [null, false]);
    await partner.run((p) => Quibly.send(p, { type: 'home', ts: Date.now() }), payload);
    assert.deepEqual(await partner.run(async (p) => [await Quibly.role(p), await Quibly.canRemote(p)], payload), ['partner', false]);
    await watching(partner, payload);
    await watching(maker, payload);

    // The maker flips the mood: the partner's watch gets it, and latest gives it.
    await maker.run((p) => Quibly.send(p, { type: 'mood', mood: 'grumpy', note: `"quotes" & <b>`, ts: 1 }), payload);
    await partner.page.waitForFunction(() => got.some((m) => m.type === 'mood'), null, { timeout: 5000 });
    const [live] = await partner.run(() => got);
    assert.deepEqual([live.type, live.mood, live.note], ['mood', 'grumpy', `"quotes" & <b>`]);
    assert.ok(Math.abs(live.ts - Date.now()) < 60_000, 'the time is the service’s, not the sender’s');
    assert.deepEqual(await partner.run((p) => Quibly.latest(p), payload), live);

    // The partner looks at the critter: the maker hears it, and history holds home and seen.
    await partner.run((p) => Quibly.send(p, { type: 'seen', ts: 1 }), payload);
    await maker.page.waitForFunction(() => got.some((m) => m.type === 'seen'), null, { timeout: 5000 });
    const history = await maker.run((p) => Quibly.history(p), payload);
    assert.deepEqual(history.map((m) => m.type), ['mood', 'home', 'seen']);
    assert.deepEqual(history[0], live);
    assert.ok(history[2].ts >= history[1].ts);

    // Only the maker sends moods; the maker cannot adopt their own critter.
    await assert.rejects(partner.run((p) => Quibly.send(p, { mood: 'happy', ts: 2 }), payload));
    await assert.rejects(maker.run((p) => Quibly.send(p, { type: 'home', ts: 2 }), payload), /made this/);

    // The partner leaves.
    await partner.run((p) => Quibly.leave(p), payload);
    assert.equal(await partner.run((p) => Quibly.role(p), payload), null);
    assert.equal(maker.signups.length + partner.signups.length, 2, 'one anonymous sign-in per device');
  } finally {
    await maker.context.close();
    await partner.context.close();
  }
});

test('a third device claims the remote with the PIN; wrong PINs fail, too many lock it', { skip }, async () => {
  const maker = await device();
  const other = await device();
  try {
    const make = () => maker.run(async () => {
      const payload = { id: Quibly.newId(), s: 1, k: 'ball', f: '#F0D98E', b: '#4C4947', n: 'Pip', m: 'Ann', w: '', d: [] };
      await Quibly.create(payload, Quibly.encode(payload), '0420');
      return payload;
    });
    const first = await make();
    const claim = (p, pin) => other.run(async ([p, pin]) => {
      try {
        return await Quibly.claim(p, pin);
      } catch (e) {
        return e.message;
      }
    }, [p, pin]);
    assert.equal(await other.run((p) => Quibly.role(p), first), null);
    assert.equal(await claim(first, '1111'), false);
    assert.equal(await claim(first, '0420'), true);
    assert.deepEqual(await other.run(async (p) => [await Quibly.role(p), await Quibly.canRemote(p)], first), ['maker', true]);

    const second = await make();
    const answers = [];
    for (let i = 0; i < 12 && answers.at(-1) !== 'Too many tries. Wait 15 minutes.'; i++) answers.push(await claim(second, '9999'));
    assert.equal(answers.at(-1), 'Too many tries. Wait 15 minutes.');
    assert.ok(answers.slice(0, -1).every((a) => a === false), answers.join());
    assert.equal(await claim(second, '0420'), 'Too many tries. Wait 15 minutes.', 'even the right PIN waits');
  } finally {
    await maker.context.close();
    await other.context.close();
  }
});

test('callers on a fresh page share one anonymous sign-in', { skip }, async () => {
  const dev = await device();
  try {
    const id = 'aaaaaaaaaaaa';
    const roles = await dev.run((id) => Promise.all([1, 2, 3].map(() => Quibly.role({ id, s: 1, k: 'ball' }))), id);
    assert.deepEqual(roles, [null, null, null]);
    assert.equal(dev.signups.length, 1);
    // A reload keeps the stored sign-in.
    await dev.open();
    await dev.run((id) => Quibly.role({ id, s: 1, k: 'ball' }), id);
    assert.equal(dev.signups.length, 1);
  } finally {
    await dev.context.close();
  }
});

test('an older link travels over the relay: sent, watched live and read back in history', { skip }, async () => {
  const maker = await device();
  const partner = await device();
  try {
    const payload = await maker.run(() => ({ id: Quibly.newId(), k: 'llama', f: '#F5EFE6', b: '#B5703F', n: 'Old', m: 'Ann', w: '', d: [] }));
    await partner.run((p) => Quibly.watch(p, (m) => got.push(m)), payload);
    await partner.run((p) => Quibly.send(p, { type: 'home', ts: 5 }), payload);

    // The stream may still be connecting: the maker flips until a flip arrives live.
    let ts = 10;
    for (; ts < 40; ts++) {
      await maker.run(([p, t]) => Quibly.send(p, { type: 'mood', mood: 'sleepy', note: 'zz <i>', ts: t }), [payload, ts]);
      const arrived = await partner.page.waitForFunction(() => got.some((m) => m.type === 'mood'), null, { timeout: 500 })
        .then(() => true, () => false);
      if (arrived) break;
    }
    const live = (await partner.run(() => got)).find((m) => m.type === 'mood');
    assert.deepEqual([live.mood, live.note], ['sleepy', 'zz <i>']);

    const history = await maker.run((p) => Quibly.history(p), payload);
    assert.deepEqual(history.filter((m) => m.type === 'home').map((m) => m.ts), [5]);
    assert.equal(history.filter((m) => m.type === 'mood').length, ts - 9);
    assert.equal((await maker.run((p) => Quibly.latest(p), payload)).ts, ts);
  } finally {
    await maker.context.close();
    await partner.context.close();
  }
});
