// The relay for older links, through plain HTTP as ntfy clients speak it: publish, poll, event
// streams with their open and keepalive events, expiry, and the bounds a topic and a client get.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { newCritterId, sleep, startServer, until } from './harness.mjs';

const topic = () => `quibly-v2-${newCritterId()}`;
const post = (server, name, body) => fetch(`${server.url}/relay/${name}`, { method: 'POST', body });
const poll = async (server, name, since = '12h') => {
  const res = await fetch(`${server.url}/relay/${name}/json?poll=1&since=${since}`);
  assert.equal(res.status, 200);
  return (await res.text()).split('\n').filter(Boolean).map((line) => JSON.parse(line));
};

// Opens a stream and collects its events: for /sse each is { event, id, data }, for /json
// each is { data } of one line.
async function stream(server, path, headers = {}) {
  const controller = new AbortController();
  const res = await fetch(`${server.url}/relay/${path}`, { signal: controller.signal, headers });
  const events = [];
  const result = { res, events, close: () => controller.abort() };
  if (res.status !== 200) return result;
  const sse = path.endsWith('/sse');
  let buffer = '';
  const decoder = new TextDecoder();
  (async () => {
    try {
      for await (const chunk of res.body) {
        buffer += decoder.decode(chunk, { stream: true });
        const parts = buffer.split(sse ? '\n\n' : '\n');
        buffer = parts.pop();
        for (const part of parts) events.push(sse ? parseSse(part) : { data: JSON.parse(part) });
      }
    } catch {
      // aborted
    }
  })();
  return result;
}

function parseSse(block) {
  const event = { event: null, id: null, data: null };
  for (const line of block.split('\n')) {
    const colon = line.indexOf(': ');
    const [field, value] = [line.slice(0, colon), line.slice(colon + 2)];
    if (field === 'data') event.data = JSON.parse(value);
    else event[field] = value;
  }
  return event;
}

describe('relay', () => {
  let server;
  before(async () => {
    server = await startServer({
      args: ['--relay-keepalive-seconds', '1', '--relay-messages-per-topic', '3',
        '--relay-subscriptions-per-client', '3'],
    });
  });
  after(() => server.stop());

  it('keeps posted bodies untouched and answers them in order to a poll', async () => {
    const name = topic();
    const bodies = ['{"v":2,"type":"mood","mood":"happy","note":"hi <b>","ts":1}', '{"v":"2"}', 'plain ✓'];
    for (const body of bodies) {
      const res = await post(server, name, body);
      assert.equal(res.status, 200);
      const sent = await res.json();
      assert.equal(sent.event, 'message');
      assert.equal(sent.message, body);
    }
    const lines = await poll(server, name);
    assert.deepEqual(lines.map((l) => l.message), bodies);
    for (const line of lines) {
      assert.equal(line.event, 'message');
      assert.equal(line.topic, name);
      assert.match(line.id, /^[A-Za-z0-9]{12}$/);
      assert.equal(line.expires - line.time, 12 * 3600);
    }
    assert.deepEqual(await poll(server, topic()), [], 'another topic holds nothing');
  });

  it('answers the since parameter: all, a duration, a time, after a message id', async () => {
    const name = topic();
    for (const body of ['a', 'b', 'c']) await post(server, name, body);
    const [first, second] = await poll(server, name, 'all');
    const future = Math.floor(Date.now() / 1000) + 60;
    const cases = [
      ['all', ['a', 'b', 'c']],
      ['12h', ['a', 'b', 'c']],
      [String(first.time), ['a', 'b', 'c']],
      [String(future), []],
      [second.id, ['c']],
    ];
    for (const [since, expected] of cases) {
      assert.deepEqual((await poll(server, name, since)).map((l) => l.message), expected, since);
    }
  });

  it('streams to two subscribers: open first, then unnamed messages, keepalives when quiet', async () => {
    const name = topic();
    const a = await stream(server, `${name}/sse`);
    const b = await stream(server, `${name}/sse`);
    assert.match(a.res.headers.get('content-type'), /^text\/event-stream/);
    await until(() => a.events.length && b.events.length, 'open events');
    for (const { events } of [a, b]) {
      assert.equal(events[0].event, 'open');
      assert.equal(events[0].data.event, 'open');
    }
    await post(server, name, '{"v":2,"mood":"grumpy","ts":5}');
    const isMessage = (e) => e.event === null && e.data.event === 'message';
    await until(() => a.events.some(isMessage) && b.events.some(isMessage), 'the message on both');
    const message = a.events.find(isMessage);
    assert.equal(message.data.message, '{"v":2,"mood":"grumpy","ts":5}');
    assert.equal(message.id, message.data.id);
    await until(() => a.events.some((e) => e.event === 'keepalive'), 'a keepalive', 3000);
    a.close();
    b.close();
  });

  it('streams JSON lines too, and resumes after the last event id it saw', async () => {
    const name = topic();
    await post(server, name, 'one');
    const [one] = await poll(server, name);
    await post(server, name, 'two');
    const lines = await stream(server, `${name}/json`);
    await until(() => lines.events.length, 'open line');
    assert.equal(lines.events[0].data.event, 'open');
    await post(server, name, 'three');
    await until(() => lines.events.some((e) => e.data.message === 'three'), 'a live line');
    assert.ok(!lines.events.some((e) => e.data.message === 'two'), 'a plain stream has no backlog');
    lines.close();
    const resumed = await stream(server, `${name}/sse`, { 'last-event-id': one.id });
    await until(() => resumed.events.length >= 3, 'the missed messages');
    assert.deepEqual(resumed.events.slice(1, 3).map((e) => e.data.message), ['two', 'three']);
    resumed.close();
  });

  it('refuses bad input and what goes past its bounds in its own error form', async () => {
    const name = topic();
    const full = topic();
    for (const body of ['1', '2', '3']) assert.equal((await post(server, full, body)).status, 200);
    const cases = [
      ['POST', `${name}`, 'x'.repeat(4097), 413, 41301],
      ['POST', `${name}`, Buffer.from([0x7b, 0xff, 0xfe]), 400, 40011],
      ['POST', 'bad.topic', 'x', 400, 40009],
      ['POST', 'x'.repeat(65), 'x', 400, 40009],
      ['POST', `${full}`, '4', 429, 42908],
      ['GET', `${name}`, undefined, 405, 40501],
      ['GET', `${name}/json?poll=1&since=yesterday`, undefined, 400, 40008],
      ['GET', `${name}/raw`, undefined, 404, 40401],
      ['DELETE', `${name}/sse`, undefined, 405, 40501],
    ];
    for (const [method, path, body, status, code] of cases) {
      const res = await fetch(`${server.url}/relay/${path}`, { method, body });
      assert.equal(res.status, status, `${method} ${path}`);
      const error = await res.json();
      assert.equal(error.code, code, `${method} ${path}`);
      assert.equal(error.http, status);
    }
    assert.deepEqual(await poll(server, name), [], 'nothing stored');
    assert.equal((await poll(server, full)).length, 3);
    assert.equal((await post(server, name, 'still serving')).status, 200);
  });

  it('bounds the open streams of one client, and frees a place when one closes', async () => {
    const streams = [];
    for (let i = 0; i < 3; i += 1) streams.push(await stream(server, `${topic()}/sse`));
    assert.ok(streams.every((s) => s.res.status === 200));
    const refused = await stream(server, `${topic()}/sse`);
    assert.equal(refused.res.status, 429);
    assert.equal((await refused.res.json()).code, 42903);
    streams.pop().close();
    let again;
    for (let tries = 0; tries < 50; tries += 1) {
      again = await stream(server, `${topic()}/sse`);
      if (again.res.status === 200) break;
      await again.res.text();
      await sleep(20);
    }
    assert.equal(again.res.status, 200);
    for (const s of [...streams, again]) s.close();
  });
});

describe('relay expiry', () => {
  let server;
  before(async () => {
    server = await startServer({ args: ['--relay-cache-seconds', '1'] });
  });
  after(() => server.stop());

  it('forgets messages once the cache duration has passed', async () => {
    const name = topic();
    await post(server, name, 'soon gone');
    assert.equal((await poll(server, name)).length, 1);
    await sleep(2100);
    assert.deepEqual(await poll(server, name, 'all'), []);
    await post(server, name, 'fresh');
    assert.deepEqual((await poll(server, name)).map((l) => l.message), ['fresh']);
  });
});
