#!/usr/bin/env node
// Benchmark of the plush renderer in headless Chromium (software raster): render time per kind
// and size, the preview card's 560-pixel plush, and the blit of a cached 760-pixel render (what
// the stage repaints each frame). Beside each figure runs a naive loop written straight from
// the drawing rules (parts and tufts only, no face or patches, sprites looked up per tuft), in
// the same page and interleaved with ours, so both see the same machine load.
//
//   node tools/bench/critters-bench.mjs [repetitions, default 12]
//
// Each timing ends with a one-pixel read, which makes Chromium finish the drawing it defers.
import { join, dirname } from 'node:path';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../tests/support/browser.mjs';
import { serveFolder, openPageWith } from '../../tests/support/static-server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const REPS = Number(process.argv[2] ?? 12);
const SIZES = [44, 220, 480, 560, 760];

// The naive renderer: no tuft lists, a sprite map lookup by text key for every tuft.
function naiveRender(canvas, spec, mood = 'happy') {
  const mulberry = (a) => () => {
    a |= 0; a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const rgbOf = (c) => { const n = parseInt(c.slice(1), 16); return [n >> 16, (n >> 8) & 255, n & 255]; };
  const mixTo = (c, to, t) => rgbOf(c).map((v, i) => Math.floor(v + (to[i] - v) * t + 0.5));
  const toneOf = (c, i) => { const t = (i / 11) * 2 - 1; return t >= 0 ? mixTo(c, [255, 255, 255], 0.34 * t) : mixTo(c, [24, 16, 12], -0.48 * t); };
  const L = [-0.42, -0.58, 0.7].map((v) => v / Math.hypot(-0.42, -0.58, 0.7));
  const light = (u, v) => {
    const d = Math.min(1, u * u + v * v), z = Math.sqrt(1 - d);
    let t = (Math.max(0, u * L[0] + v * L[1] + z * L[2]) - 0.6) * 1.5;
    if (d > 0.72) t -= d - 0.72;
    return Math.max(-1, Math.min(1, t));
  };
  const idx = (t) => Math.max(0, Math.min(11, Math.floor(((t + 1) / 2) * 11 + 0.5)));
  const sprites = (window.naiveSprites ??= new Map());
  const spriteOf = (c, i) => {
    const key = c + i;
    if (!sprites.has(key)) {
      const s = document.createElement('canvas');
      s.width = s.height = 32;
      const g = s.getContext('2d'), [r, gg, b] = toneOf(c, i);
      const gr = g.createRadialGradient(16, 16, 0, 16, 16, 16);
      gr.addColorStop(0, `rgba(${r},${gg},${b},0.55)`);
      gr.addColorStop(0.5, `rgba(${r},${gg},${b},0.3)`);
      gr.addColorStop(1, `rgba(${r},${gg},${b},0)`);
      g.fillStyle = gr;
      g.fillRect(0, 0, 32, 32);
      sprites.set(key, s);
    }
    return sprites.get(key);
  };
  const size = canvas.width, sc = size / 216, density = Math.max(0.4, Math.min(1.3, size / 520));
  const body = mood === 'grumpy' ? spec.back : spec.front, accent = mood === 'grumpy' ? spec.front : spec.back;
  const hex = (a) => '#' + a.map((v) => v.toString(16).padStart(2, '0')).join('');
  const roles = {
    alt: accent, muzzle: hex(mixTo(body, [255, 255, 255], 0.55)), inner: hex(mixTo(body, rgbOf('#D59A98'), 0.5)),
    robe: '#C8B493', robe2: '#A8946F',
  };
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, size, size);
  ctx.setTransform(sc, 0, 0, sc, 8 * sc, 8 * sc);
  KINDS[spec.kind].parts.forEach((p, n) => {
    const col = roles[p.c] ?? body, G = mulberry(101 + 7 * n), a = ((p.rot || 0) * Math.PI) / 180;
    const fl = p.fluff ?? 1, big = Math.max(p.rx, p.ry);
    const at = (u, v, push) => {
      const k = 1 + push / Math.min(p.rx, p.ry), lx = u * p.rx * k, ly = v * p.ry * k;
      return [p.x + lx * Math.cos(a) - ly * Math.sin(a), p.y + lx * Math.sin(a) + ly * Math.cos(a)];
    };
    ctx.save();
    ctx.shadowColor = 'rgba(28,18,10,.3)'; ctx.shadowBlur = 14; ctx.shadowOffsetY = 4;
    const gr = ctx.createRadialGradient(p.x - 0.38 * p.rx, p.y - 0.45 * p.ry, 0, p.x, p.y, 1.08 * big);
    gr.addColorStop(0, `rgb(${toneOf(col, 10)})`); gr.addColorStop(0.55, `rgb(${toneOf(col, 5)})`); gr.addColorStop(1, `rgb(${toneOf(col, 1)})`);
    ctx.fillStyle = gr;
    ctx.beginPath(); ctx.ellipse(p.x, p.y, p.rx, p.ry, a, 0, Math.PI * 2); ctx.fill();
    ctx.restore();
    const n1 = Math.floor(Math.PI * p.rx * p.ry * 0.16 * density + 0.5);
    for (let i = 0; i < n1; i++) {
      let u, v;
      do { u = 2 * G() - 1; v = 2 * G() - 1; } while (u * u + v * v > 1);
      const s = (1.6 + 2.2 * G()) * fl, t = idx(light(u, v) + (G() - 0.5) * 0.35), [X, Y] = at(u, v, 0);
      ctx.drawImage(spriteOf(col, t), X - s, Y - s, 2 * s, 2 * s);
    }
    const n2 = Math.floor(Math.PI * (p.rx + p.ry) * 1.4 * density * fl + 0.5);
    for (let i = 0; i < n2; i++) {
      const th = Math.PI * 2 * G(), u = Math.cos(th), v = Math.sin(th);
      const s = (1.8 + 2 * G()) * fl, push = (G() - 0.25) * 2.6 * fl;
      const t = idx(light(0.97 * u, 0.97 * v) + (G() - 0.5) * 0.3), [X, Y] = at(u, v, push);
      ctx.drawImage(spriteOf(col, t), X - s, Y - s, 2 * s, 2 * s);
    }
  });
}

// Runs in the page: every timing in milliseconds.
async function measure({ reps, sizes }) {
  const SPECS = {
    octopus: { kind: 'octopus', front: '#F0AFC4', back: '#ABD0EA' },
    llama: { kind: 'llama', front: '#EFE6D6', back: '#C38B5A' },
    alien: { kind: 'alien', front: '#B3DECD', back: '#C3B3DE' },
    ball: { kind: 'ball', front: '#F0D98E', back: '#4C4947' },
  };
  await document.fonts.ready;
  const flush = (c) => c.getContext('2d').getImageData(0, 0, 1, 1);
  const time = (fn, c) => { const t0 = performance.now(); fn(); flush(c); return performance.now() - t0; };

  const cold = makeCanvas(760);
  const first = time(() => renderCritter(cold, SPECS.octopus), cold);

  const rows = [];
  for (const [kind, spec] of Object.entries(SPECS)) {
    for (const px of sizes) {
      const c = makeCanvas(px);
      const ours = [], naive = [];
      for (let i = 0; i < 2; i++) { renderCritter(c, spec); naiveRender(c, spec); }
      for (let i = 0; i < reps; i++) {
        ours.push(time(() => renderCritter(c, spec), c));
        naive.push(time(() => naiveRender(c, spec), c));
      }
      rows.push({ kind, px, ours, naive });
    }
  }

  const cached = makeCanvas(760);
  renderCritter(cached, SPECS.octopus);
  const stage = makeCanvas(760);
  const g = stage.getContext('2d');
  const blits = [];
  for (let i = 0; i < 5; i++) g.drawImage(cached, 0, 0);
  // The page's clock ticks in 0.1 ms here, so blits are timed 20 at a time.
  for (let i = 0; i < reps * 4; i++) {
    const t0 = performance.now();
    for (let k = 0; k < 20; k++) {
      g.clearRect(0, 0, 760, 760);
      g.drawImage(cached, 0, 0);
      flush(stage);
    }
    blits.push((performance.now() - t0) / 20);
  }
  return { first, rows, blits };
}

function stats(list) {
  const s = [...list].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { min: s[0], median: at(0.5), p90: at(0.9) };
}
const ms = (v, digits = 1) => v.toFixed(digits).padStart(6);
const triple = ({ min, median, p90 }, digits) => `${ms(min, digits)} ${ms(median, digits)} ${ms(p90, digits)}`;

const server = await serveFolder(join(root, 'web'));
const browser = await launchBrowser();
try {
  const page = await openPageWith(browser, server, `<!doctype html><meta charset="utf-8">
<link rel="stylesheet" href="assets/fonts"><script src="assets/critters"></script>`);
  await page.addScriptTag({ content: naiveRender.toString() });
  const { first, rows, blits } = await page.evaluate(measure, { reps: REPS, sizes: SIZES });
  const tufts = await page.evaluate((sizes) => Object.fromEntries(Object.keys(KINDS).map((kind) => {
    // every image draw of a render is one tuft
    const proto = CanvasRenderingContext2D.prototype, drawImage = proto.drawImage;
    const counts = {};
    let n = 0;
    proto.drawImage = function (...a) { n++; return drawImage.apply(this, a); };
    for (const px of sizes) { n = 0; renderCritter(makeCanvas(px), { kind, front: '#F0AFC4', back: '#ABD0EA' }); counts[px] = n; }
    proto.drawImage = drawImage;
    return [kind, counts];
  })), SIZES);

  console.log(`Plush renderer, headless Chromium, ${REPS} repetitions (ms: min median p90)`);
  console.log(`load average at the start: ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
  console.log(`first render of the page (octopus 760 px, sprites made on the way): ${first.toFixed(1)} ms\n`);
  console.log('kind       px  tufts |   ours: min median    p90 |  naive: min median    p90 | µs/tuft (ours, min)');
  for (const { kind, px, ours, naive } of rows) {
    const o = stats(ours), n = stats(naive), count = tufts[kind][px];
    console.log(`${kind.padEnd(8)} ${String(px).padStart(4)} ${String(count).padStart(6)} | ${triple(o).padStart(24)} | ${triple(n).padStart(24)} | ${((o.min * 1000) / count).toFixed(1)}`);
  }
  console.log('(560 px is the plush on the 1200 × 630 preview card)\n');
  console.log(`blit of a cached 760 px render (stage repaint): ${triple(stats(blits), 3)} ms`);
} finally {
  await browser.close();
  await server.close();
}
