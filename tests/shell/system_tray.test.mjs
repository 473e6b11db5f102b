// The menu-bar icon on a desktop with no StatusNotifierWatcher but an XEmbed system tray
// (trayer): docked with its picture, clicked with the mouse, handed to a watcher that comes
// later and docked again when it leaves, and quit from its menu.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  privateDesktop, windowShown, windowHidden, launch, focusedWindowId, screenPixels, waitFor, tool,
} from '../support/desktop.mjs';
import { WIDTH, HEIGHT, HIDE_BUTTON, MIRROR_BUTTON, READY_SPOT, GREEN } from './probe-page.mjs';

const PROBE_APP = process.env.QUIBLY_PROBE_APP;
const SHOTS = process.env.QUIBLY_SCREENSHOTS;
const TRAY_WATCHER = process.env.QUIBLY_TRAY_WATCHER;

const GAP = 6;
const RED = '#ff0000';

const desktop = privateDesktop(SHOTS);
const shown = () => windowShown(desktop.env);
// The probe page turns green once it has checked the bridge: its buttons work from then on.
const ready = async () => {
  const window = await shown();
  await waitFor(() => pixel([window.x + READY_SPOT[0], window.y + READY_SPOT[1]]) === GREEN,
    'the probe page');
  return window;
};
const hidden = () => windowHidden(desktop.env);
const click = ([x, y], button = 1) => tool(desktop.env, 'xdotool', 'mousemove', String(x),
  String(y), 'click', String(button));
const clickInWindow = (window, [x, y]) => click([window.x + x, window.y + y]);
const pixel = (point, shot) =>
  screenPixels(desktop.env, [point], shot && SHOTS ? join(SHOTS, shot) : undefined)[0];
const middleOf = (icon) => [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];

// A tray as wide as its icons, in the middle of one screen edge, that keeps windows off it.
const startTray = (edge) => launch(desktop.env, 'trayer', ['--edge', edge, '--align', 'center',
  '--widthtype', 'request', '--height', '32', '--SetDockType', 'true', '--SetPartialStrut', 'true']);

// The app's tray icon on the screen, {x, y, width, height}, while its window sits inside
// trayer's panel window; null otherwise.
function dockedIcon() {
  const lines = tool(desktop.env, 'xwininfo', '-root', '-tree').split('\n');
  const at = lines.findIndex((line) => line.includes('"Quibly menu-bar icon"'));
  if (at < 0) return null;
  // Its ancestors are the window lines above it that are indented less.
  let indent = lines[at].search(/\S/);
  let inTrayer = false;
  for (let i = at - 1; i >= 0; i -= 1) {
    const own = lines[i].search(/\S/);
    if (own < indent && /^\s*0x/.test(lines[i])) {
      indent = own;
      inTrayer ||= lines[i].includes('("panel" "trayer")');
    }
  }
  if (!inTrayer) return null;
  const [width, height, x, y] = lines[at].match(/(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)/)
    .slice(1).map(Number);
  return { x, y, width, height };
}

// The app's picture is a pink plush face; the tray around it is grey.
function isPink(colour) {
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16));
  return r > g + 16 && r > b && b > g;
}

for (const { edge, top } of [
  { edge: 'top', top: (icon) => icon.y + icon.height + GAP },
  { edge: 'bottom', top: (icon) => icon.y - GAP - HEIGHT },
]) {
  test(`a click on the icon in a tray at the ${edge} toggles the window against the icon`, async () => {
    startTray(edge);
    launch(desktop.env, PROBE_APP);
    clickInWindow(await ready(), HIDE_BUTTON);
    await hidden();
    const icon = await waitFor(dockedIcon, 'the icon to dock in the tray');

    click(middleOf(icon));
    const window = await shown();
    assert.deepEqual([window.x, window.y],
      [Math.round(icon.x + icon.width / 2 - WIDTH / 2), top(icon)]);
    await waitFor(() => focusedWindowId(desktop.env) === window.id, 'the focus');
    if (SHOTS) screenPixels(desktop.env, [], join(SHOTS, `system-tray-${edge}.png`));

    click(middleOf(icon));
    await hidden();
  });
}

test('the docked icon shows the pages\' picture, moves to a watcher and back, and its menu quits', async () => {
  startTray('top');
  const app = launch(desktop.env, PROBE_APP);
  const window = await ready();
  const icon = await waitFor(dockedIcon, 'the icon to dock in the tray');
  await waitFor(() => isPink(pixel(middleOf(icon), 'system-tray.png')), 'the app\'s picture');

  // A page mirrors a red square into the icon.
  clickInWindow(window, MIRROR_BUTTON);
  await waitFor(() => pixel(middleOf(icon)) === RED, 'the page\'s picture');

  // A watcher that comes gets the StatusNotifierItem, and the tray loses the icon; once the
  // watcher leaves, the icon docks again with the page's picture.
  const panel = launch(desktop.env, TRAY_WATCHER);
  await waitFor(() => panel.output().split('\n')[0], 'the icon to register with the watcher');
  await waitFor(() => !dockedIcon(), 'the icon to leave the tray');
  panel.child.kill('SIGTERM');
  await panel.exited;
  const docked = await waitFor(dockedIcon, 'the icon to dock again');
  await waitFor(() => pixel(middleOf(docked)) === RED, 'the page\'s picture again');

  // A right click opens the menu under the icon; its one item quits.
  clickInWindow(window, HIDE_BUTTON);
  await hidden();
  click(middleOf(docked), 3);
  const item = [docked.x + 8, docked.y + docked.height + 10];
  await waitFor(() => pixel(item, 'system-tray-menu.png') === '#ffffff', 'the menu');
  click(item);
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});
