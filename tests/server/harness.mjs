// Starts quibly-server (the binary named by QUIBLY_SERVER) on a free port with a fresh data
// folder, and makes real supabase-js clients for it.
import { spawn } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';

export const KEY = 'sb_publishable_quibly-local-development-key000';
const SERVER = process.env.QUIBLY_SERVER;
if (!SERVER) throw new Error('QUIBLY_SERVER must name the quibly-server binary');

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Runs the server on an existing or new data folder; resolves once it listens.
export async function startServer({ dataDir, args = [] } = {}) {
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'quibly-server-test-'));
  const port = await freePort();
  const child = spawn(
    SERVER,
    ['--port', String(port), '--data', dir, '--signups-per-hour', '1000', ...args],
    { stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let log = '';
  await new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log += chunk;
      if (log.includes('listening on')) resolve();
    });
    child.once('exit', (code) => reject(new Error(`server exited with ${code}: ${log}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    url: `http://127.0.0.1:${port}`,
    dataDir: dir,
    log: () => log,
    // Kills the server with the signal and waits until it is gone.
    async kill(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      await exited;
    },
    // Stops the server; fails when the sanitizers reported anything while it ran.
    async stop() {
      await this.kill('SIGTERM');
      if (!dataDir) rmSync(dir, { recursive: true, force: true });
      if (/Sanitizer|runtime error:/.test(log)) throw new Error(`sanitizer report:\n${log}`);
    },
  };
}

// A device: a supabase-js client with its own storage, as a browser profile would have.
export function device(server, storage = new Map()) {
  const client = createClient(server.url, KEY, {
    auth: {
      storage: {
        getItem: (key) => storage.get(key) ?? null,
        setItem: (key, value) => void storage.set(key, value),
        removeItem: (key) => void storage.delete(key),
      },
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
  });
  client.storage_ = storage;
  return client;
}

// A device that has signed in anonymously.
export async function signedIn(server) {
  const client = device(server);
  const { data, error } = await client.auth.signInAnonymously();
  if (error) throw error;
  client.userId = data.user.id;
  return client;
}

const ID_ALPHABET = 'abcdefghjkmnpqrstuvwxyz23456789';
export function newCritterId() {
  return [...randomBytes(12)].map((b) => ID_ALPHABET[b % 31]).join('');
}

export function critterCode(id, name = 'Pip') {
  const payload = { id, s: 1, k: 'octopus', f: '#F2A7B8', b: '#7C9CD9', n: name, m: 'Ann', w: '', d: [] };
  return Buffer.from(JSON.stringify(payload)).toString('base64url');
}

// Registers a new critter made by the client; gives its id.
export async function madeCritter(client, pin = '1234') {
  const cid = newCritterId();
  const { error } = await client.rpc('create_critter', { cid, cpayload: critterCode(cid), pin });
  if (error) throw error;
  return cid;
}

// A maker's critter adopted by a partner, and a signed-in stranger to it.
export async function critterWithPartner(server) {
  const [maker, partner, stranger] = await Promise.all([signedIn(server), signedIn(server), signedIn(server)]);
  const cid = await madeCritter(maker);
  const { error } = await partner.rpc('adopt', { cid });
  if (error) throw error;
  return { maker, partner, stranger, cid };
}

// The header that names the client's sign-in, as the pages send it to the site; none for none.
export async function bearer(client) {
  if (!client) return {};
  const { data } = await client.auth.getSession();
  return { authorization: `Bearer ${data.session.access_token}` };
}

// An access token signed with the server's own secret, for tokens no client would get.
export function signedToken(server, claims) {
  const { token_secret: secret } = JSON.parse(readFileSync(join(server.dataDir, 'secrets.json')));
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const body = `${part({ alg: 'HS256', typ: 'JWT' })}.${part(claims)}`;
  return `${body}.${createHmac('sha256', secret).update(body).digest('base64url')}`;
}

// Subscribes to a critter's live channel as the pages do; resolves with the list that
// collects every change once the channel is joined.
export async function watch(client, cid) {
  const received = [];
  const filter = `critter_id=eq.${cid}`;
  await client.auth.getSession();
  const channel = client
    .channel(`critter-${cid}`)
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'moods', filter }, (p) =>
      received.push(p),
    )
    .on('postgres_changes', { event: '*', schema: 'public', table: 'members', filter }, (p) =>
      received.push(p),
    );
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(err ?? new Error(status));
    });
  });
  return received;
}

export async function until(check, what, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function closeAll(clients) {
  for (const client of clients) {
    await client.removeAllChannels();
    client.realtime.disconnect();
  }
}
