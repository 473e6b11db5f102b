// The landing page and the shared style sheets in headless Chromium: the Mochi demo on the
// page clock (cycle, presses, reduced motion, hidden page), the layout at its breakpoints,
// the style classes the pages and the stage rely on, and that nothing loads from another host.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedInChromium, openPageWith } from '../support/static-server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const WEB = join(HERE, '../../web');
const SHOTS = join(HERE, '../output/landing');
const TICK = 3200;

const web = servedInChromium(WEB, SHOTS);

// The landing page on the page clock; every request it makes is kept in `page.requests`, and
// every call of the stage's `set` in the page's `setCalls`.
async function openLanding({ width = 1280, height = 900, reducedMotion = 'no-preference' } = {}) {
  const page = await web.browser.newPage({ viewport: { width, height }, reducedMotion });
  page.requests = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.clock.install({ time: 1_700_000_000_000 });
  await page.clock.pauseAt(1_700_000_001_000); // the page's timers start on a still clock
  await page.goto(`${web.server.url}/index.html`);
  await page.evaluate(() => {
    window.setCalls = [];
    const set = heroStage.set;
    heroStage.set = (mood, flip) => {
      setCalls.push([mood, flip]);
      return set(mood, flip);
    };
  });
  return page;
}

// What the demo shows: bubble, caption, the pressed button, the mood class once painted.
const demoOf = (page) => page.evaluate(() => ({
  bubble: $('bubble').textContent,
  caption: $('heroCap').textContent,
  pressed: [...document.querySelectorAll('#moods button[aria-pressed="true"]')].map((b) => b.textContent),
}));
const moodClassOf = (page) => page.evaluate(() => ['happy', 'grumpy', 'sleepy'].filter((m) => $('hero').classList.contains(m)));

// Waits in real time (the flip's second half paints after a page animation) for `check`.
async function until(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`timed out waiting for ${what}`);
}
const showsMood = (page, mood) => until(async () => (await moodClassOf(page)).join() === mood, `the ${mood} class`);

function hashOf(canvasId) {
  const c = document.getElementById(canvasId);
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 0x811c9dc5;
  let ink = 0;
  for (let i = 0; i < d.length; i++) {
    h = Math.imul(h ^ d[i], 16777619);
    if (i % 4 === 3 && d[i] > 0) ink++;
  }
  return { hash: h >>> 0, ink };
}
const MOCKS = ['phoneCritter', 'popCritter', 'trayCritter'];
const mocksOf = (page) => Promise.all(MOCKS.map((id) => page.evaluate(hashOf, id)));

const GRUMPY = { bubble: 'hungry', caption: 'Mochi is grumpy · tap to squish', pressed: ['Grumpy'] };
const HAPPY = { bubble: 'love you', caption: 'Mochi is happy · tap to squish', pressed: ['Happy'] };
const SLEEPY = { bubble: 'nap time', caption: 'Mochi is sleepy · tap to squish', pressed: ['Sleepy'] };

test('the demo starts grumpy and cycles grumpy, happy, sleepy every 3.2 s, each change a flip; the mock-ups stay grumpy', async () => {
  const page = await openLanding();
  try {
    assert.deepEqual(await demoOf(page), GRUMPY);
    await showsMood(page, 'grumpy');
    const mocks = await mocksOf(page);
    for (const [i, m] of mocks.entries()) assert.ok(m.ink > 0, `${MOCKS[i]} is drawn`);

    await page.clock.runFor(TICK - 1);
    assert.deepEqual(await demoOf(page), GRUMPY, 'nothing changes before the first tick');
    for (const [expected, mood] of [[HAPPY, 'happy'], [SLEEPY, 'sleepy'], [GRUMPY, 'grumpy']]) {
      await page.clock.runFor(TICK);
      assert.deepEqual(await demoOf(page), expected);
      await showsMood(page, mood);
    }
    assert.deepEqual(await page.evaluate(() => setCalls), [['happy', true], ['sleepy', true], ['grumpy', true]]);
    assert.deepEqual(await mocksOf(page), mocks, 'the mock-up critters never change');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a mood button flips at once and ends the cycling; pressing the current mood does nothing', async () => {
  const page = await openLanding();
  try {
    await page.getByRole('button', { name: 'Sleepy' }).click();
    assert.deepEqual(await demoOf(page), SLEEPY);
    await showsMood(page, 'sleepy');
    await page.getByRole('button', { name: 'Sleepy' }).click();
    await page.clock.runFor(TICK * 4);
    assert.deepEqual(await demoOf(page), SLEEPY);
    assert.deepEqual(await page.evaluate(() => setCalls), [['sleepy', true]]);

    await page.getByRole('button', { name: 'Happy' }).click();
    assert.deepEqual(await demoOf(page), HAPPY);
    await page.clock.runFor(TICK * 2);
    assert.deepEqual(await page.evaluate(() => setCalls), [['sleepy', true], ['happy', true]]);
  } finally {
    await page.close();
  }
});

test('the cycle pauses while the page is hidden and picks up on the next tick once shown', async () => {
  const page = await openLanding();
  try {
    await page.evaluate(() => {
      window.hiddenNow = true;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.hiddenNow });
    });
    await page.clock.runFor(TICK * 3);
    assert.deepEqual(await demoOf(page), GRUMPY);
    await page.evaluate(() => { window.hiddenNow = false; });
    await page.clock.runFor(TICK);
    assert.deepEqual(await demoOf(page), HAPPY);
  } finally {
    await page.close();
  }
});

test('with reduced motion nothing cycles, bobs or pops, but a press still flips and a tap still squishes', async () => {
  const page = await openLanding({ reducedMotion: 'reduce' });
  try {
    await page.clock.runFor(TICK * 4);
    assert.deepEqual(await demoOf(page), GRUMPY);
    assert.deepEqual(await page.evaluate(() => setCalls), []);
    const still = await page.evaluate(() => [$('hero'), $('bubble')].map((e) => getComputedStyle(e).animationName));
    assert.deepEqual(still, ['none', 'none']);

    await page.getByRole('button', { name: 'Happy' }).click();
    assert.deepEqual(await demoOf(page), HAPPY);
    assert.deepEqual(await page.evaluate(() => setCalls), [['happy', true]], 'the script flip still plays');
    await showsMood(page, 'happy');

    await page.locator('#hero').click();
    assert.equal(await page.evaluate(() => getComputedStyle($('hero')).animationName), 'squish');
  } finally {
    await page.close();
  }
});

test('a tap squishes the demo critter without stopping the cycle; the idle huff comes back after 720 ms', async () => {
  const page = await openLanding();
  try {
    await showsMood(page, 'grumpy');
    const anim = () => page.evaluate(() => {
      const s = getComputedStyle($('hero'));
      return [s.animationName, s.animationDuration];
    });
    assert.deepEqual(await anim(), ['huff', '4s']);
    await page.locator('#hero').click();
    assert.deepEqual(await anim(), ['squish', '0.45s']);
    await page.clock.runFor(720);
    assert.deepEqual(await anim(), ['huff', '4s']);
    await page.clock.runFor(TICK - 720);
    assert.deepEqual(await demoOf(page), HAPPY);
  } finally {
    await page.close();
  }
});

test('the head carries the title, the link previews, the manifest, icons and style sheets; nothing loads from another host', async () => {
  const page = await openLanding();
  try {
    await page.evaluate(() => document.fonts.ready);
    const head = await page.evaluate(() => {
      const meta = (k) => document.querySelector(`meta[property="${k}"], meta[name="${k}"]`)?.content;
      return {
        title: document.title,
        site: Quibly.SITE,
        ogUrl: meta('og:url'), ogTitle: meta('og:title'), ogImage: meta('og:image'),
        twitterImage: meta('twitter:image'), card: meta('twitter:card'),
        size: [meta('og:image:width'), meta('og:image:height')],
        links: [...document.querySelectorAll('link')].map((l) => `${l.rel} ${l.getAttribute('href')}`),
        fonts: [document.fonts.check('600 20px "Bricolage Grotesque"'), document.fonts.check('400 15px "Instrument Sans"')],
      };
    });
    assert.equal(head.title, 'Quibly · Let them know how you feel');
    assert.equal(head.ogTitle, head.title);
    assert.equal(head.ogUrl, head.site, 'og:url is the site base address');
    assert.equal(head.ogImage, `${head.site}assets/og-default.png`);
    assert.equal(head.twitterImage, head.ogImage);
    assert.equal(head.card, 'summary_large_image');
    assert.deepEqual(head.size, ['1200', '630']);
    assert.deepEqual(head.links, [
      'manifest manifest.webmanifest', 'icon assets/icon.svg', 'icon assets/icon-192.png',
      'apple-touch-icon assets/icon-180.png', 'stylesheet assets/fonts', 'stylesheet assets/style',
      'stylesheet assets/landing',
    ]);
    assert.deepEqual(head.fonts, [true, true], 'both families arrive from our own assets');

    const manifest = await (await page.request.get(`${web.server.url}/manifest.webmanifest`)).json();
    assert.equal(manifest.start_url, 'home.html');
    assert.deepEqual(manifest.icons.map((i) => [i.src, i.sizes, i.purpose ?? '']), [
      ['assets/icon-192.png', '192x192', ''], ['assets/icon-512.png', '512x512', ''], ['assets/icon-512.png', '512x512', 'maskable'],
    ]);
    for (const url of page.requests) assert.ok(url.startsWith(`${web.server.url}/`) || url.startsWith('data:'), `request to ${url}`);
    assert.ok(page.requests.some((u) => u.endsWith('.woff2')), 'the fonts were requested');
    const missing = [];
    for (const path of ['assets/icon.svg', 'assets/icon-180.png', 'assets/icon-192.png', 'assets/icon-512.png', 'assets/og-default.png']) {
      if (!(await page.request.get(`${web.server.url}/${path}`)).ok()) missing.push(path);
    }
    assert.deepEqual(missing, []);
  } finally {
    await page.close();
  }
});

// Layout at the breakpoints: the header's section links, the hero's columns, the demo's height
// and the stacking of the two- and three-column blocks.
const LAYOUTS = [
  { width: 1280, links: true, heroStacked: false, stage: 460, stepColumns: 3 },
  { width: 861, links: true, heroStacked: false, stage: 460, stepColumns: 3 },
  { width: 860, links: true, heroStacked: true, stage: 380, stepColumns: 3 },
  { width: 760, links: true, heroStacked: true, stage: 380, stepColumns: 1 },
  { width: 721, links: true, heroStacked: true, stage: 380, stepColumns: 1 },
  { width: 720, links: false, heroStacked: true, stage: 380, stepColumns: 1 },
  { width: 390, links: false, heroStacked: true, stage: 380, stepColumns: 1 },
];

test('the landing layout follows its breakpoints', async () => {
  for (const want of LAYOUTS) {
    const page = await openLanding({ width: want.width });
    try {
      const got = await page.evaluate(() => {
        const box = (sel) => document.querySelector(sel).getBoundingClientRect();
        const copy = box('.hero-copy');
        const demo = box('.hero-demo');
        return {
          links: getComputedStyle(document.querySelector('.sections')).display !== 'none',
          heroStacked: demo.top >= copy.bottom,
          stage: Math.round(box('.stage.demo').height),
          stepColumns: getComputedStyle(document.querySelector('.steps')).gridTemplateColumns.split(' ').length,
          overflow: document.documentElement.scrollWidth > innerWidth,
        };
      });
      const { width, ...expected } = want;
      assert.deepEqual(got, { ...expected, overflow: false }, `at ${width}px`);
    } finally {
      await page.close();
    }
  }
});

test('screenshots at 1280, 860 and 390 px wide and with reduced motion', async () => {
  for (const [name, options] of [
    ['landing-1280', { width: 1280 }], ['landing-860', { width: 860 }], ['landing-390', { width: 390 }],
    ['landing-1280-reduced', { width: 1280, reducedMotion: 'reduce' }],
  ]) {
    const page = await openLanding(options);
    try {
      await page.evaluate(() => document.fonts.ready);
      await showsMood(page, 'grumpy');
      await page.screenshot({ path: join(SHOTS, `${name}.png`), fullPage: true, animations: 'disabled' });
    } finally {
      await page.close();
    }
  }
});

// The shared sheet on a made-up page: the classes that scripts and the stage put on.
const FIXTURE = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="assets/fonts"><link rel="stylesheet" href="assets/style"></head>
<body><div class="wrap"><header class="top"><a class="brand"><img src="assets/logo.svg" alt="quibly"></a><a class="gear" id="gear">⚙︎</a></header>
<h1 id="h1">Heading</h1>
<div class="stage" id="stage"><div class="bubble" id="bubble">hi</div><canvas id="c" class="critter bob happy" width="100" height="100"></canvas></div>
<p class="status" id="status"></p>
<div class="phone-card"><div class="row" id="pcRow"></div><p class="status" id="pcStatus"></p></div>
<button class="go" id="go" hidden>Go</button></div>
<script>const $ = (id) => document.getElementById(id);</script></body></html>`;

test('the shared style sheet: idle motions per mood, squish and jump over them, bubbles, empty status lines, the app layout', async () => {
  const page = await openPageWith(web.browser, web.server, FIXTURE, { viewport: { width: 600, height: 800 } });
  try {
    const anim = (cls) => page.evaluate((cls) => {
      $('c').className = cls;
      const s = getComputedStyle($('c'));
      return `${s.animationName} ${s.animationDuration}`;
    }, cls);
    for (const [cls, expected] of [
      ['critter bob happy', 'bob 3.6s'], ['critter bob grumpy', 'huff 4s'], ['critter bob sleepy', 'bob 5.5s'],
      ['critter bob grumpy squish', 'squish 0.45s'], ['critter bob sleepy jump', 'jump 0.7s'], ['critter pop', 'pop 0.6s'],
    ]) assert.equal(await anim(cls), expected, cls);

    const look = await page.evaluate(() => {
      const st = (id) => getComputedStyle($(id));
      $('bubble').textContent = 'a very long note that goes on and on and on and on and on and on and on and on';
      return {
        stage: $('stage').getBoundingClientRect().height,
        h1: st('h1').fontSize,
        gear: st('gear').display,
        hidden: st('go').display,
        bubbleCut: $('bubble').scrollWidth > $('bubble').clientWidth,
        bubbleWidth: $('bubble').getBoundingClientRect().width / $('stage').getBoundingClientRect().width,
        bubbleOverflow: st('bubble').textOverflow,
        status: [$('status').offsetHeight, $('pcStatus').offsetHeight, st('pcRow').display],
      };
    });
    assert.equal(look.stage, 440);
    assert.equal(look.h1, '36px', '6vw of 600px');
    assert.equal(look.gear, 'grid');
    assert.equal(look.hidden, 'none', 'the hidden attribute beats a class');
    assert.ok(look.bubbleCut && look.bubbleWidth <= 0.9 + 1e-6 && look.bubbleOverflow === 'ellipsis', 'a long note is cut at 90 %');
    assert.deepEqual(look.status, [20, 0, 'none'], 'empty status keeps 20px, except in the install card');

    const app = await page.evaluate(() => {
      document.documentElement.classList.add('desktop');
      return [$('stage').getBoundingClientRect().height, getComputedStyle($('h1')).fontSize, getComputedStyle($('gear')).display];
    });
    assert.deepEqual(app, [300, '28px', 'none']);
  } finally {
    await page.close();
  }
});

test('the shared style sheet with reduced motion: still idle motion, pops and pulses, but squish and jump play', async () => {
  const page = await openPageWith(web.browser, web.server, FIXTURE.replace('<script>', '<i class="pulse" id="pulse"></i><script>'),
    { reducedMotion: 'reduce' });
  try {
    const anim = (id, cls) => page.evaluate(([id, cls]) => {
      if (cls) $(id).className = cls;
      return getComputedStyle($(id)).animationName;
    }, [id, cls]);
    for (const [id, cls, expected] of [
      ['c', 'critter bob happy', 'none'], ['c', 'critter bob grumpy', 'none'], ['c', 'critter pop', 'none'],
      ['bubble', null, 'none'], ['pulse', null, 'none'],
      ['c', 'critter bob grumpy squish', 'squish'], ['c', 'critter bob happy jump', 'jump'],
    ]) assert.equal(await anim(id, cls), expected, `${id} ${cls ?? ''}`);
  } finally {
    await page.close();
  }
});
