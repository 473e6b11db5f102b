// The menu-bar app in a real window: launch, the served start page, the page bridge's
// permissions, links to the web, single instance and quitting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, symlinkSync,
} from 'node:fs';
import { join } from 'node:path';
import {
  SCREEN, privateDesktop, windowShown, windowHidden, launch, focusedWindowId, screenPixels, waitFor,
  tool,
} from '../support/desktop.mjs';
import {
  WIDTH, HEIGHT, HIDE_BUTTON, QUIT_BUTTON, MIRROR_BUTTON, CHROME_LINK, READY_SPOT, GREEN,
} from './probe-page.mjs';

const APP = process.env.QUIBLY_APP;
const PROBE_APP = process.env.QUIBLY_PROBE_APP;
const SHOTS = process.env.QUIBLY_SCREENSHOTS;
const BUILD_DIR = process.env.QUIBLY_BUILD_DIR;
const TRAY_WATCHER = process.env.QUIBLY_TRAY_WATCHER;

const CENTRED = { x: (SCREEN.width - WIDTH) / 2, y: (SCREEN.height - HEIGHT) / 2 };

const desktop = privateDesktop(SHOTS);
const shown = () => windowShown(desktop.env);
const hidden = () => windowHidden(desktop.env);
const pixelsInWindow = (points, shot) =>
  screenPixels(desktop.env, points.map(([x, y]) => [CENTRED.x + x, CENTRED.y + y]),
    shot && SHOTS ? join(SHOTS, shot) : undefined);
const clickInWindow = (x, y) => tool(desktop.env, 'xdotool', 'mousemove', String(CENTRED.x + x),
  String(CENTRED.y + y), 'click', '1');

function assertPresentedCentred(window) {
  assert.deepEqual(window && { x: window.x, y: window.y, width: window.width, height: window.height },
    { ...CENTRED, width: WIDTH, height: HEIGHT });
}

// The user's browser is a script that writes down what it was asked to open.
function installFakeBrowser() {
  const opened = join(desktop.home, 'opened.txt');
  const applications = join(desktop.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'fake-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Fake browser',
    `Exec=sh -c 'echo "$1" >> ${opened}' sh %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  writeFileSync(join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n');
  return opened;
}

test('a launch presents the start page from the served table, centred and focused', async () => {
  const app = launch(desktop.env, APP);
  const window = await shown();
  assertPresentedCentred(window);
  await waitFor(() => focusedWindowId(desktop.env) === window.id, 'the focus');
  // The start page paints its paper background over the whole window.
  await waitFor(() => pixelsInWindow([[8, 8], [WIDTH - 8, HEIGHT - 8]], 'launch.png')
    .every((colour) => colour === '#f2f0eb'), 'the start page to paint');
  app.child.kill('SIGTERM');
  await app.ended();
  await hidden();
});

test('without a display the app stops with the build error', async () => {
  const env = { ...desktop.env };
  delete env.DISPLAY;
  const { code, output } = await launch(env, APP).ended();
  assert.notEqual(code, 0);
  assert.match(output, /^error while building Quibly: /m);
});

test('the page bridge refuses what pages may not do, hides, reopens and quits', async () => {
  const app = launch(desktop.env, PROBE_APP);
  let window = await shown();
  assertPresentedCentred(window);

  // Green: every refused request was rejected with an Error, and the page is still ours
  // after it tried to navigate elsewhere. White square: nothing stored by an earlier run.
  await waitFor(() => {
    const [page, stored] = pixelsInWindow([READY_SPOT, [10, 10]], 'probe.png');
    return page === GREEN && stored === '#ffffff';
  }, 'the probe page to report');

  await waitFor(() => focusedWindowId(desktop.env) === window.id, 'the focus');
  clickInWindow(...HIDE_BUTTON);
  await hidden();

  // A second launch hands over to the running app and ends at once.
  const second = await launch(desktop.env, PROBE_APP).ended();
  assert.equal(second.code, 0, second.output);
  window = await shown();
  assertPresentedCentred(window);
  await waitFor(() => focusedWindowId(desktop.env) === window.id, 'the focus after reopening');

  clickInWindow(...QUIT_BUTTON);
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});

test('local storage outlasts a restart; web links open in the browser', async () => {
  const opened = installFakeBrowser();
  const app = launch(desktop.env, PROBE_APP);
  await shown();
  await waitFor(() => pixelsInWindow([[10, 10]])[0] === '#0000ff', 'the stored value');

  // A click on a web link opens it in the user's browser; the window keeps our page.
  clickInWindow(150, 320);
  await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8').includes(
    'http://127.0.0.1:8799/outside'), 'the browser to be asked');
  assert.doesNotMatch(readFileSync(opened, 'utf8'), /elsewhere/);
  assert.equal(pixelsInWindow([READY_SPOT])[0], GREEN);

  clickInWindow(...QUIT_BUTTON);
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});

test('custom-scheme links open their page, at launch and while running', async () => {
  const FIRST = 'AAAAAAAAAAAAAAAAAAAA-first';
  const SECOND = 'BBBBBBBBBBBBBBBBBBBB_second';
  const ORANGE = '#ff8800';
  const remoteShows = (colour) => () => {
    const [page, code] = pixelsInWindow([READY_SPOT, [WIDTH - 10, 10]]);
    return page === ORANGE && code === colour;
  };
  const relaunch = async (link) => {
    const { code, output } = await launch(desktop.env, PROBE_APP, [link]).ended();
    assert.equal(code, 0, output);
  };

  // Launched with a remote link, the app opens the remote page rather than the start page.
  const app = launch(desktop.env, PROBE_APP, [`quibly://r/${FIRST}`]);
  assertPresentedCentred(await shown());
  await waitFor(remoteShows('#00ffff'), 'the remote page with the first code');

  // Already on the remote page: the page reloads and reads the new code.
  await relaunch(`quibly://r/${SECOND}///`);
  await waitFor(remoteShows('#ffff00'), 'the remote page with the second code');

  // A malformed link changes nothing.
  await relaunch(`quibly://R/${FIRST}`);
  await relaunch(`quibly://r/${FIRST}=`);
  assert.ok(remoteShows('#ffff00')());

  // A critter link moves the window to the critter page.
  await relaunch(`quibly://c/${FIRST}`);
  await waitFor(() => pixelsInWindow([READY_SPOT])[0] === GREEN, 'the critter page');

  clickInWindow(...QUIT_BUTTON);
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});

test('once installed, xdg-open hands quibly:// links to the app', async () => {
  // Install into a prefix of the test's own; the installed program is the probe build, so the
  // page it opens can be recognised.
  const prefix = join(desktop.home, 'prefix');
  const env = {
    ...desktop.env,
    PATH: `${join(prefix, 'bin')}:${process.env.PATH}`,
    XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/share`,
  };
  execFileSync('cmake', ['--install', BUILD_DIR, '--prefix', prefix], { env, stdio: 'ignore' });
  const installed = join(prefix, 'bin', 'quibly');
  rmSync(installed);
  symlinkSync(PROBE_APP, installed);
  assert.match(readFileSync(join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'), 'utf8'),
    /x-scheme-handler\/quibly=app\.quibly\.menubar\.desktop/);

  // xdg-open may wait for the program it starts, so it runs beside the test.
  launch(env, 'xdg-open', ['quibly://r/AAAAAAAAAAAAAAAAAAAA-first']);
  assertPresentedCentred(await shown());
  await waitFor(() => pixelsInWindow([[WIDTH - 10, 10]])[0] === '#00ffff', 'the remote page');
  clickInWindow(...QUIT_BUTTON);
  await hidden();
});

test('the tray icon registers with the panel, toggles the window, mirrors a page and quits', async () => {
  const panel = launch(desktop.env, TRAY_WATCHER);
  const app = launch(desktop.env, PROBE_APP);
  assertPresentedCentred(await shown());
  const item = await waitFor(() => panel.output().split('\n')[0], 'the icon to register');
  const call = (path, method, ...args) => tool(desktop.env, 'gdbus', 'call', '--session',
    '--dest', item, '--object-path', path, '--method', method, '--', ...args);
  const property = (name) => call('/StatusNotifierItem', 'org.freedesktop.DBus.Properties.Get',
    'org.kde.StatusNotifierItem', name);

  // The app's own 32 × 32 picture, the tooltip "Quibly", and a menu of one item.
  assert.match(property('IconPixmap'), /^\(<\[\(32, 32, \[byte/);
  assert.match(property('ToolTip'), /'Quibly'/);
  assert.match(call('/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]'),
    /'label': <'Quit Quibly'>/);

  // A click while the window shows hides it; the next opens it under the icon, with focus.
  call('/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '640', '10');
  await hidden();
  call('/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '640', '10');
  const window = await shown();
  assert.deepEqual([window.x, window.y], [640 - WIDTH / 2, 10 - 12 + 24 + 6]);
  await waitFor(() => focusedWindowId(desktop.env) === window.id, 'the focus');

  // A page mirrors a critter into the icon: a 44 × 44 picture, the note beside it, a tooltip.
  tool(desktop.env, 'xdotool', 'mousemove', String(window.x + MIRROR_BUTTON[0]),
    String(window.y + MIRROR_BUTTON[1]), 'click', '1');
  await waitFor(() => /^\(<\[\(44, 44, \[byte 0xff, 0xff, 0x00, 0x00/.test(property('IconPixmap')),
    'the new picture');
  assert.match(property('XAyatanaLabel'), /' hungry'/);
  assert.match(property('ToolTip'), /'Mochi is grumpy'/);

  // The same through the page bridge script: the critter drawn at 44 px, the note cut to
  // 17 characters and "…", the tooltip "<name> is <mood>".
  const clickAt = ([x, y]) => tool(desktop.env, 'xdotool', 'mousemove', String(window.x + x),
    String(window.y + y), 'click', '1');
  clickAt(CHROME_LINK);
  await waitFor(() => screenPixels(desktop.env, [[window.x + 190, window.y + 280]])[0] === '#000000',
    'the page with the app chrome');
  if (SHOTS) screenPixels(desktop.env, [], join(SHOTS, 'popover-chrome.png'));
  clickAt([190, 280]);
  await waitFor(() => /' hungry and a litt…'/.test(property('XAyatanaLabel')), 'the note');
  assert.match(property('IconPixmap'), /^\(<\[\(44, 44, \[byte/);
  assert.doesNotMatch(property('IconPixmap'), /^\(<\[\(44, 44, \[byte 0xff, 0xff, 0x00, 0x00/);
  assert.match(property('ToolTip'), /'Mochi is grumpy'/);

  // Another window taking the focus hides the popover.
  launch(desktop.env, 'xmessage', ['-name', 'elsewhere', 'elsewhere']);
  await hidden();

  call('/MenuBar', 'com.canonical.dbusmenu.Event', '1', 'clicked', '<0>', '0');
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});

test('a right click on the tray icon opens the menu, and "Quit Quibly" quits', async () => {
  const panel = launch(desktop.env, TRAY_WATCHER);
  const app = launch(desktop.env, APP);
  await shown();
  const item = await waitFor(() => panel.output().split('\n')[0], 'the icon to register');
  tool(desktop.env, 'gdbus', 'call', '--session', '--dest', item, '--object-path',
    '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.ContextMenu', '--', '300', '300');
  // The menu opens with its corner at the point; its one item is right below it.
  await waitFor(() => screenPixels(desktop.env, [[310, 310]])[0] !== '#000000', 'the menu');
  tool(desktop.env, 'xdotool', 'mousemove', '330', '312', 'click', '1');
  const { code, output } = await app.ended();
  assert.equal(code, 0, output);
});
