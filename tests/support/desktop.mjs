// A private desktop for tests of the menu-bar app: an Xvfb screen with the openbox window
// manager, a D-Bus session bus and a throwaway home folder, plus helpers that look at windows
// and pixels the way a person would.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

export const SCREEN = { width: 1280, height: 800 };

function firstLine(child, fd) {
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[fd].on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) resolve(text.slice(0, end).trim());
    });
    child.on('exit', (code) => reject(new Error(`${child.spawnargs[0]} ended with ${code}`)));
  });
}

export async function startDesktop() {
  const home = mkdtempSync(join(tmpdir(), 'quibly-desktop-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ASAN_OPTIONS: 'detect_leaks=0',
  };
  for (const dir of ['data', 'config', 'cache', 'run']) mkdirSync(join(home, dir), { mode: 0o700 });
  delete env.WAYLAND_DISPLAY;

  const children = [];
  const stopAll = async () => {
    for (const child of children.reverse()) child.kill('SIGTERM');
    await sleep(100);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0',
      `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    children.push(xvfb);
    env.DISPLAY = `:${await firstLine(xvfb, 3)}`;

    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
      { env, stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(bus);
    env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus, 1);

    const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    children.push(wm);
    await waitFor(() => wm.exitCode === null
      ? tool(env, 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id')
      : Promise.reject(new Error(`openbox ended with ${wm.exitCode}`)), 'the window manager');
  } catch (error) {
    // Nothing started may outlive a failed start: a test would wait on it until its time-out.
    await stopAll();
    throw error;
  }

  return {
    env,
    home,
    stop: stopAll,
  };
}

// For a test file: a private desktop started before its tests (making the screenshot folder
// `shots` when given) and stopped after them, with every launched app killed after each test.
// The object holds the desktop's `env` and `home` once started.
export function privateDesktop(shots) {
  const desktop = {};
  before(async () => {
    if (shots) mkdirSync(shots, { recursive: true });
    Object.assign(desktop, await startDesktop());
  });
  afterEach(killLaunched);
  after(async () => { await desktop.stop?.(); });
  return desktop;
}

export const windowShown = (env, name = 'Quibly') =>
  waitFor(() => visibleWindow(env, name), 'the window to show');
export const windowHidden = (env, name = 'Quibly') =>
  waitFor(() => !visibleWindow(env, name), 'the window to hide');

export function tool(env, command, ...args) {
  try {
    return execFileSync(command, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

export async function waitFor(check, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(50);
  }
}

// The visible top-level window with this name: {id, x, y, width, height}, or null.
export function visibleWindow(env, name) {
  const id = tool(env, 'xdotool', 'search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
  if (!id) return null;
  const geometry = tool(env, 'xdotool', 'getwindowgeometry', '--shell', id);
  const field = (key) => Number(geometry.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))?.[1]);
  return { id, x: field('X'), y: field('Y'), width: field('WIDTH'), height: field('HEIGHT') };
}

export function focusedWindowId(env) {
  return tool(env, 'xdotool', 'getwindowfocus').trim();
}

// Colours of screen pixels as "#rrggbb", read from one screenshot of the whole screen.
export function screenPixels(env, points, saveAs) {
  const file = saveAs ?? join(env.HOME, 'screen.png');
  execFileSync('import', ['-window', 'root', file], { env });
  return points.map(([x, y]) => {
    const text = execFileSync('convert', [file, '-format', `%[hex:u.p{${x},${y}}]`, 'info:'],
      { encoding: 'utf8' });
    return `#${text.trim().slice(0, 6).toLowerCase()}`;
  });
}

const launched = new Set();

// Starts a program on the desktop; `exited` settles with its exit code and collected output.
export function launch(env, program, args = []) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  launched.add(child);
  child.on('exit', () => launched.delete(child));
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal, output }));
  });
  // The exit, or a failure once it has not come in time (the program is then killed).
  const ended = async (timeoutMs = 20000) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    const result = await exited;
    clearTimeout(timer);
    if (result.signal === 'SIGKILL') throw new Error(`${program} did not end in time:\n${output}`);
    return result;
  };
  return { child, exited, ended, output: () => output };
}

// Ends whatever a test launched and left running, so the next test starts clean.
export async function killLaunched() {
  const ends = [...launched].map((child) => new Promise((resolve) => {
    child.on('exit', resolve);
    child.kill('SIGKILL');
  }));
  await Promise.all(ends);
}
