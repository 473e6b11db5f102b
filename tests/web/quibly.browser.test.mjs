// The shared page module in headless Chromium: the stage's cache, flip, squish and squeeze
// (on the page clock), and the two picture cards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedInChromium } from '../support/static-server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const WEB = join(HERE, '../../web');
const SHOTS = join(HERE, '../output/quibly');

// The renderer is wrapped before the module takes it, so that the page can count renders.
const PAGE = `<!doctype html><meta charset="utf-8">
<link rel="stylesheet" href="assets/fonts">
<style>body { margin: 0; } canvas { width: 216px; height: 216px; transform-origin: 50% 95%; }</style>
<canvas id="stageCanvas" width="216" height="216"></canvas>
<script src="assets/critters"></script>
<script>
  const drawCritter = renderCritter;
  window.renders = [];
  window.renderCritter = (canvas, spec, mood, face) => {
    renders.push(mood + face);
    return drawCritter(canvas, spec, mood, face);
  };
  function hashOf(canvas) {
    const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let h = 0x811c9dc5;
    for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619);
    return h >>> 0;
  }
  function pixel(canvas, x, y) {
    return Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data);
  }
</script>
<script src="assets/quibly"></script>`;

// The landing page's sample: the pink octopus with a small red heart.
const SAMPLE = { kind: 'octopus', front: '#F0AFC4', back: '#ABD0EA', decor: [{ type: 'heart', colour: '#D24B43', x: 62, y: 128, size: 2.2, rot: -0.2 }] };

const web = servedInChromium(WEB, SHOTS);

// A fresh page on the page clock; `routes` answer chosen addresses (path → status).
async function openPage({ clock = true, routes = {} } = {}) {
  const page = await web.browser.newPage();
  if (clock) await page.clock.install({ time: 1_700_000_000_000 });
  for (const [path, status] of Object.entries(routes)) await page.route(`${web.server.url}${path}`, (r) => r.fulfill({ status }));
  await page.route(`${web.server.url}/__page.html`, (r) => r.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: PAGE }));
  await page.goto(`${web.server.url}/__page.html`);
  await page.evaluate((SAMPLE) => {
    window.stageOf = Quibly.stage($('stageCanvas'), SAMPLE);
  }, SAMPLE);
  if (clock) await page.clock.pauseAt(1_700_000_100_000);
  return page;
}

// What the stage shows: its classes, the renders made so far and a hash of its pixels.
const look = (page) => page.evaluate(() => {
  const c = $('stageCanvas');
  return { classes: [...c.classList].sort().join(' '), renders: renders.join(','), hash: hashOf(c) };
});

test('the stage paints from one render per mood and face, over its floor shadow', async () => {
  const page = await openPage();
  try {
    assert.equal((await look(page)).renders, '', 'nothing is drawn before the first set');
    await page.evaluate(() => stageOf.set('happy'));
    const happy = await look(page);
    assert.deepEqual([happy.classes, happy.renders], ['happy', 'happyhappy']);
    // The floor shadow: where it lies the stage differs from the bare render; beside it, not.
    const shadow = await page.evaluate((SAMPLE) => {
      const c = $('stageCanvas');
      const bare = makeCanvas(216);
      drawCritter(bare, SAMPLE, 'happy', 'happy');
      return [[108, 206], [108 - 60, 206], [108 - 70, 206], [108, 213], [2, 2]].map(([x, y]) =>
        pixel(c, x, y).join() !== pixel(bare, x, y).join());
    }, SAMPLE);
    assert.deepEqual(shadow, [true, true, false, false, false], 'an ellipse 0.3 w across and 0.022 w down at 0.955 w');

    // Same mood, no flip: a redraw from the cache. A new mood without a flip: at once.
    await page.evaluate(() => stageOf.set('happy', false));
    assert.deepEqual(await look(page), happy);
    await page.evaluate(() => stageOf.set('grumpy', false));
    const grumpy = await look(page);
    assert.deepEqual([grumpy.classes, grumpy.renders], ['grumpy', 'happyhappy,grumpygrumpy']);
    assert.notEqual(grumpy.hash, happy.hash);
    await page.evaluate(() => { stageOf.set('happy'); stageOf.set('grumpy'); stageOf.set('sleepy'); });
    assert.deepEqual(await look(page).then((l) => [l.classes, l.renders]), ['sleepy', 'happyhappy,grumpygrumpy,sleepysleepy']);

    // repaint empties the cache: the shown mood is rendered afresh, the others when next shown.
    await page.evaluate(() => stageOf.repaint());
    await page.evaluate(() => stageOf.set('happy'));
    assert.equal((await look(page)).renders, 'happyhappy,grumpygrumpy,sleepysleepy,sleepysleepy,happyhappy');
    assert.equal((await look(page)).hash, happy.hash);

    // A mood outside the three is drawn with the happy face and named as a class when it can be.
    await page.evaluate(() => stageOf.set('party'));
    assert.equal((await look(page)).classes, 'party');
    await page.evaluate(() => stageOf.set('two words'));
    assert.equal((await look(page)).classes, '');
  } finally {
    await page.close();
  }
});

test('a flip narrows the critter in 160 ms, paints the new mood, and opens out through 1.06', async () => {
  const page = await openPage();
  try {
    await page.evaluate(() => stageOf.set('happy'));
    const happy = await look(page);
    // Each half is caught and paused as it starts, so a slow machine cannot let it run out
    // between two looks.
    const first = await page.evaluate(() => {
      stageOf.set('grumpy', true);
      return $('stageCanvas').getAnimations().map((a) => {
        a.pause();
        const t = a.effect.getTiming();
        return { duration: t.duration, easing: t.easing, fill: t.fill, frames: a.effect.getKeyframes().map((k) => [k.computedOffset, k.transform]) };
      });
    });
    assert.deepEqual(first, [{ duration: 160, easing: 'ease-in', fill: 'auto', frames: [[0, 'scaleX(1)'], [1, 'scaleX(0)']] }]);
    assert.equal((await look(page)).hash, happy.hash, 'the old mood shows while the critter narrows');

    // Halfway through the first half the critter is narrower than it was.
    const narrow = await page.evaluate(() => {
      const a = $('stageCanvas').getAnimations()[0];
      a.pause();
      a.currentTime = 120;
      return new DOMMatrix(getComputedStyle($('stageCanvas')).transform).a;
    });
    assert.ok(narrow > 0 && narrow < 0.6, `scaleX ${narrow}`);

    await page.evaluate(() => $('stageCanvas').getAnimations()[0].finish());
    const second = await (await page.waitForFunction(() => {
      const running = $('stageCanvas').getAnimations();
      const a = running[0];
      if (running.length !== 1 || a.effect.getTiming().duration !== 320) return null;
      a.pause();
      return { easing: a.effect.getTiming().easing, frames: a.effect.getKeyframes().map((k) => [k.computedOffset, k.transform]) };
    })).jsonValue();
    assert.deepEqual(second, { easing: 'ease-out', frames: [[0, 'scaleX(0)'], [0.5, 'scaleX(1.06)'], [1, 'scaleX(1)']] });
    const turned = await look(page);
    assert.deepEqual([turned.classes, turned.renders], ['grumpy', 'happyhappy,grumpygrumpy']);

    await page.evaluate(() => $('stageCanvas').getAnimations()[0].finish());
    assert.equal(await page.evaluate(() => getComputedStyle($('stageCanvas')).transform), 'none', 'the flip holds no end state');

    // A flip to the same mood still plays.
    await page.evaluate(() => stageOf.set('grumpy', true));
    assert.equal(await page.evaluate(() => $('stageCanvas').getAnimations().length), 1);
  } finally {
    await page.close();
  }
});

test('taps squish the stage for 720 ms and show the squeeze until 480 ms after the last tap', async () => {
  const page = await openPage();
  const tap = () => page.evaluate(() => $('stageCanvas').click());
  try {
    await page.evaluate(() => stageOf.set('grumpy'));
    const grumpy = await look(page);
    await tap();
    let now = await look(page);
    assert.deepEqual([now.classes, now.renders], ['grumpy squish', 'grumpygrumpy,grumpysqueeze']);
    const squeezed = now.hash;
    assert.notEqual(squeezed, grumpy.hash);

    // Two more taps 200 ms apart hold the squeeze until 480 ms after the third.
    await page.clock.runFor(200);
    await tap();
    await page.clock.runFor(200);
    await tap();
    await page.clock.runFor(479);
    now = await look(page);
    assert.equal(now.hash, squeezed, 'still squeezed 479 ms after the last tap');
    await page.clock.runFor(1);
    now = await look(page);
    assert.equal(now.hash, grumpy.hash, 'the grumpy face is back');
    assert.equal(now.classes, 'grumpy squish');
    await page.clock.runFor(240);
    assert.equal((await look(page)).classes, 'grumpy', 'the idle huff resumes 720 ms after the last tap');
    assert.equal((await look(page)).renders, 'grumpygrumpy,grumpysqueeze', 'taps reuse the cached renders');

    // A squeeze still running when the critter falls asleep gives way to the sleepy face.
    await page.evaluate(() => stageOf.set('happy'));
    await tap();
    const happySqueezed = (await look(page)).hash;
    await page.evaluate(() => stageOf.set('sleepy'));
    const asleep = await look(page);
    await page.clock.runFor(720);
    assert.equal((await look(page)).hash, asleep.hash);
    assert.ok(!asleep.renders.includes('sleepysqueeze'), asleep.renders);

    // A sleeping critter wobbles but keeps its sleepy face.
    await page.evaluate(() => stageOf.set('sleepy'));
    const sleepy = await look(page);
    await tap();
    now = await look(page);
    assert.deepEqual([now.classes, now.hash], ['sleepy squish', sleepy.hash]);
    assert.ok(!now.renders.includes('sleepysqueeze'));
    await page.clock.runFor(720);
    assert.equal((await look(page)).classes, 'sleepy');

    // A tap while a flip narrows the critter already squeezes the new mood.
    await page.evaluate(() => stageOf.set('happy', true));
    await tap();
    assert.equal((await look(page)).hash, happySqueezed);
  } finally {
    await page.close();
  }
});

test('the picture cards: a 1200 × 630 preview with the wordmark, a 512 × 512 icon', async () => {
  const page = await openPage({ clock: false });
  const noLogo = await openPage({ clock: false, routes: { '/assets/logo.svg': 404 } });
  try {
    const cards = async (p) => p.evaluate(async (SAMPLE) => {
      const preview = await Quibly.previewCard(SAMPLE);
      const grumpy = await Quibly.previewCard(SAMPLE, 'grumpy');
      const icon = Quibly.iconCard(SAMPLE);
      // Darkest pixel where the wordmark goes: (48, 44), 34 high, about 90 wide.
      const d = preview.getContext('2d').getImageData(48, 44, 90, 34).data;
      let darkest = 255;
      for (let i = 0; i < d.length; i += 4) darkest = Math.min(darkest, d[i]);
      const iconData = icon.getContext('2d').getImageData(0, 0, 512, 512).data;
      // The icon's outer ring of pixels is all glow: the critter touches no edge.
      let ringMax = 0;
      for (let i = 0; i < 512; i++) {
        for (const [x, y] of [[i, 0], [i, 511], [0, i], [511, i]]) {
          const k = (y * 512 + x) * 4;
          ringMax = Math.max(ringMax, Math.abs(iconData[k] - 0xF4), Math.abs(iconData[k + 1] - 0xED), Math.abs(iconData[k + 2] - 0xCB));
        }
      }
      return {
        preview: [preview.width, preview.height], icon: [icon.width, icon.height],
        previewPng: preview.toDataURL('image/png'), grumpyPng: grumpy.toDataURL('image/png'), iconPng: icon.toDataURL('image/png'),
        darkest, ringMax,
        centre: pixel(preview, 600, 330), glowTop: pixel(preview, 600, 5), iconCorner: pixel(icon, 1, 1),
      };
    }, SAMPLE);
    const withLogo = await cards(page);
    const without = await cards(noLogo);
    assert.deepEqual([withLogo.preview, withLogo.icon], [[1200, 630], [512, 512]]);
    assert.ok(withLogo.darkest < 80, `the wordmark is drawn (darkest ${withLogo.darkest})`);
    assert.ok(without.darkest > 180, `no wordmark when it cannot load (darkest ${without.darkest})`);
    assert.ok(withLogo.ringMax <= 12, `icon edge off the glow by ${withLogo.ringMax}`);
    const [r, g, b] = withLogo.centre;
    assert.ok(r > 200 && r - g > 30 && r - b > 20, `the pink octopus sits in the middle (${withLogo.centre})`);
    assert.notEqual(withLogo.grumpyPng, withLogo.previewPng);
    assert.equal(withLogo.iconCorner[3], 255);
    for (const [name, url] of [['preview', withLogo.previewPng], ['preview-grumpy', withLogo.grumpyPng], ['icon', withLogo.iconPng], ['preview-no-logo', without.previewPng]]) {
      const png = Buffer.from(url.split(',')[1], 'base64');
      assert.ok(png.length > 10_000 && png.subarray(1, 4).toString() === 'PNG', name);
      writeFileSync(join(SHOTS, `${name}.png`), png);
    }
  } finally {
    await page.close();
    await noLogo.close();
  }
});

test('the stage as seen: happy, squeezed, grumpy and sleepy side by side', async () => {
  const page = await openPage();
  try {
    await page.evaluate(async () => {
      await document.fonts.ready;
      stageOf.repaint();
      window.sheet = makeCanvas(216 * 4);
      sheet.height = 216;
      const g = sheet.getContext('2d');
      g.fillStyle = '#F2F0EB';
      g.fillRect(0, 0, sheet.width, sheet.height);
    });
    const shots = [() => stageOf.set('happy'), () => $('stageCanvas').click(), () => stageOf.set('grumpy'), () => stageOf.set('sleepy')];
    for (const [i, step] of shots.entries()) {
      await page.evaluate(([i, step]) => {
        eval(step)();
        sheet.getContext('2d').drawImage($('stageCanvas'), 216 * i, 0);
      }, [i, String(step)]);
      await page.clock.runFor(720);
    }
    const url = await page.evaluate(() => sheet.toDataURL('image/png'));
    writeFileSync(join(SHOTS, 'stage.png'), Buffer.from(url.split(',')[1], 'base64'));
    assert.equal((await look(page)).renders, 'happyhappy,happysqueeze,grumpygrumpy,sleepysleepy');
  } finally {
    await page.close();
  }
});
