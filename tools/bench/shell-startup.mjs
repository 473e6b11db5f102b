// Benchmark of the menu-bar app (not a test): time from launch to the window being mapped and
// to its first painted frame, and the idle memory of the app's processes, shown and hidden.
//
//   node tools/bench/shell-startup.mjs [APP] [PROBE_APP] [RUNS]
//
// APP defaults to the release build; PROBE_APP (the app with the test probe page, which has a
// button that hides the window) to the test build. Each setting runs on a fresh private
// desktop (Xvfb, openbox, D-Bus) with a fresh data folder.
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  SCREEN, startDesktop, launch, killLaunched, visibleWindow, screenPixels, waitFor, tool,
} from '../../tests/support/desktop.mjs';

const APP = process.argv[2] ?? 'build/release/shell/quibly';
const PROBE_APP = process.argv[3] ?? 'build/test/tests/shell/quibly_probe';
const RUNS = Number(process.argv[4] ?? 5);
const PAPER = '#f2f0eb';
const CORNER = [(SCREEN.width - 380) / 2 + 8, (SCREEN.height - 620) / 2 + 8];

// Settings of WebKitGTK itself, compared against the app's defaults.
const VARIANTS = [
  ['as built', {}],
  ['no compositing mode', { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
  ['no DMA-BUF renderer', { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
];

function children(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) found.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return found;
}

function memory(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (key) => Number(rollup.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))[1]);
  const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  return { name, rss: kb('Rss') / 1024, pss: kb('Pss') / 1024 };
}

function processes(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all.map(memory).filter((p) => /quibly|WebKit/.test(p.name));
}

function describe(list) {
  const total = list.reduce((sum, p) => sum + p.pss, 0);
  const parts = list.map((p) => `${p.name} ${p.rss.toFixed(0)}/${p.pss.toFixed(0)}`);
  return `${parts.join(', ')}; PSS in all ${total.toFixed(0)} MB`;
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `min ${sorted[0].toFixed(0)} / median ${at(0.5).toFixed(0)} / max ${sorted.at(-1).toFixed(0)} ms`;
};

async function launchTimes(env) {
  const mapped = [];
  const painted = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    const app = launch(env, APP);
    await waitFor(() => visibleWindow(env, 'Quibly'), 'the window', 60000);
    mapped.push(performance.now() - start);
    await waitFor(() => screenPixels(env, [CORNER])[0] === PAPER, 'the first frame', 60000);
    painted.push(performance.now() - start);
    if (run === RUNS - 1) {
      await sleep(3000);
      console.log(`  idle, shown: ${describe(processes(app.child.pid))}`);
    }
    await killLaunched();
  }
  console.log(`  launch → window mapped: ${stats(mapped)}`);
  console.log(`  launch → first painted frame: ${stats(painted)} (screenshots every ~40 ms)`);
}

async function hiddenMemory(env) {
  const app = launch(env, PROBE_APP);
  await waitFor(() => visibleWindow(env, 'Quibly'), 'the window', 60000);
  await sleep(2000);
  const shown = processes(app.child.pid);
  tool(env, 'xdotool', 'mousemove', String(CORNER[0] + 92), String(CORNER[1] + 442), 'click', '1');
  await waitFor(() => !visibleWindow(env, 'Quibly'), 'the window to hide');
  await sleep(3000);
  console.log(`  probe page, shown: ${describe(shown)}`);
  console.log(`  probe page, hidden: ${describe(processes(app.child.pid))}`);
  await killLaunched();
}

console.log(`Menu-bar app: ${RUNS} launches per setting; memory as RSS/PSS in MB`);
for (const [name, extra] of VARIANTS) {
  const desktop = await startDesktop();
  const env = { ...desktop.env, ...extra };
  console.log(`${name}:`);
  await launchTimes(env);
  await hiddenMemory(env);
  await desktop.stop();
}
