// The plush renderer in headless Chromium: repeatable pictures, the colours per mood, what is
// drawn over what, the patches' stitches, the tuft density per size, the sleeping z's font,
// the swatch and the heart picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../support/browser.mjs';
import { serveFolder, openPageWith } from '../support/static-server.mjs';

const WEB = join(dirname(fileURLToPath(import.meta.url)), '../../web');

// Page helpers: a hash of a canvas's pixels, and pixels looked up in design units.
const HELPERS = `
function hashOf(canvas) {
  const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let h = 0x811c9dc5;
  for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619);
  return h >>> 0;
}
function pixelAt(canvas, x, y) {
  const k = canvas.width / 216;
  const d = canvas.getContext('2d').getImageData(Math.floor((x + 8) * k), Math.floor((y + 8) * k), 1, 1).data;
  return Array.from(d);
}
// Mean colour of the design-unit square [x − h, x + h] × [y − h, y + h].
function meanAt(canvas, x, y, h) {
  const k = canvas.width / 216;
  const x0 = Math.floor((x - h + 8) * k), y0 = Math.floor((y - h + 8) * k);
  const side = Math.max(1, Math.round(2 * h * k));
  const d = canvas.getContext('2d').getImageData(x0, y0, side, side).data;
  const sum = [0, 0, 0, 0];
  for (let i = 0; i < d.length; i++) sum[i % 4] += d[i];
  return sum.map((s) => s / (d.length / 4));
}
`;
const page = (fonts = true) => `<!doctype html><meta charset="utf-8">
${fonts ? '<link rel="stylesheet" href="assets/fonts">' : ''}
<script src="assets/critters"></script><script>${HELPERS}</script>`;

let server, browser, tab;
before(async () => {
  server = await serveFolder(WEB);
  browser = await launchBrowser();
  tab = await openPageWith(browser, server, page());
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const OCTOPUS = { kind: 'octopus', front: '#F0AFC4', back: '#ABD0EA' };

test('the same spec, mood, face and size give the same pixels whatever was drawn before', async () => {
  const result = await tab.evaluate((OCTOPUS) => {
    const cases = [
      [{ ...OCTOPUS, decor: [{ type: 'heart', colour: '#D24B43', x: 60, y: 130, size: 2.2, rot: -0.2 }] }, 'happy', 'happy', 220],
      [{ kind: 'llama', front: '#EFE6D6', back: '#C38B5A' }, 'sleepy', 'sleepy', 112],
      [{ kind: 'ball', front: '#F0D98E', back: '#4C4947', decor: [{ type: 'star', x: 100, y: 80, size: 2, rot: 0.3 }] }, 'grumpy', 'squeeze', 44],
    ];
    // The first pictures of the page, with no sprite made yet.
    const first = cases.map(([spec, mood, face, px]) => {
      const c = makeCanvas(px);
      renderCritter(c, spec, mood, face);
      return hashOf(c);
    });
    // Other critters in between, and drawing state left behind on the same canvases.
    const again = cases.map(([spec, mood, face, px]) => {
      const c = makeCanvas(px);
      for (const kind of Object.keys(KINDS)) renderCritter(c, { kind, front: '#7B5643', back: '#A8B99B' }, 'grumpy', 'sleepy');
      const g = c.getContext('2d');
      Object.assign(g, { globalAlpha: 0.3, globalCompositeOperation: 'xor', shadowColor: 'red', shadowBlur: 9, fillStyle: 'blue' });
      g.setLineDash([4, 4]);
      g.setTransform(2, 0, 0, 2, 13, 7);
      renderCritter(c, spec, mood, face);
      return hashOf(c);
    });
    const c = makeCanvas(432);
    renderCritter(c, OCTOPUS);
    const m = c.getContext('2d').getTransform();
    return { first, again, transform: [m.a, m.b, m.c, m.d, m.e, m.f] };
  }, OCTOPUS);
  assert.deepEqual(result.again, result.first);
  assert.equal(new Set(result.first).size, 3);
  // The design-box transform is left in force: scale 432 / 216 with the 8-unit margin.
  assert.deepEqual(result.transform, [2, 0, 0, 2, 16, 16]);
});

test('the mood decides the plush colours: grumpy turns the fabric inside out', async () => {
  // The front is pink (red above blue in every tone), the back powder blue (the other way
  // round). The head is body colour; between two tentacles the underside shows the accent.
  const cases = [
    { mood: 'happy', face: 'happy', head: 'front', underside: 'back' },
    { mood: 'sleepy', face: 'sleepy', head: 'front', underside: 'back' },
    { mood: 'grumpy', face: 'grumpy', head: 'back', underside: 'front' },
    { mood: 'grumpy', face: 'squeeze', head: 'back', underside: 'front' },
    { mood: 'happy', face: 'squeeze', head: 'front', underside: 'back' },
  ];
  const { seen, sleepyAsHappy, happy } = await tab.evaluate(([OCTOPUS, cases]) => {
    const side = ([r, , b]) => (r > b ? 'front' : 'back');
    const hash = (mood, face) => {
      const c = makeCanvas(220);
      renderCritter(c, OCTOPUS, mood, face);
      return hashOf(c);
    };
    return {
      seen: cases.map(({ mood, face }) => {
        const c = makeCanvas(760);
        renderCritter(c, OCTOPUS, mood, face);
        return { head: side(meanAt(c, 100, 55, 3)), underside: side(meanAt(c, 67, 180, 0.5)) };
      }),
      sleepyAsHappy: hash('sleepy', 'happy'),
      happy: hash('happy', 'happy'),
    };
  }, [OCTOPUS, cases]);
  cases.forEach((expected, i) =>
    assert.deepEqual(seen[i], { head: expected.head, underside: expected.underside }, `${expected.mood}/${expected.face}`));
  assert.equal(sleepyAsHappy, happy);
});

test('faces: an unknown face is the happy one, the mood still picks the colours', async () => {
  const result = await tab.evaluate((OCTOPUS) => {
    const hash = (mood, face) => {
      const c = makeCanvas(220);
      renderCritter(c, OCTOPUS, mood, face);
      return hashOf(c);
    };
    return {
      unknown: hash('grumpy', 'wink'), happyFace: hash('grumpy', 'happy'), grumpy: hash('grumpy'),
      byDefault: hash('sleepy'), sleepy: hash('sleepy', 'sleepy'), noMood: hash(), happy: hash('happy', 'happy'),
    };
  }, OCTOPUS);
  assert.equal(result.unknown, result.happyFace);
  assert.notEqual(result.unknown, result.grumpy);
  assert.equal(result.byDefault, result.sleepy);
  assert.equal(result.noMood, result.happy);
});

test('odd specs still draw: unknown kind, colours in another form, a bare patch', async () => {
  const result = await tab.evaluate((OCTOPUS) => {
    const draw = (spec, mood) => {
      const c = makeCanvas(220);
      renderCritter(c, spec, mood);
      return c;
    };
    const inkAt = (c, x, y) => pixelAt(c, x, y)[3];
    // The space baby's robe and collar have colours of their own; its eyes are the face's.
    const alien = draw({ kind: 'alien', front: 'pink', back: '#12345' });
    const bare = draw({ ...OCTOPUS, decor: [{ type: 'heart', x: 100, y: 60 }] });
    const none = draw(OCTOPUS);
    return {
      unknownKind: hashOf(draw({ ...OCTOPUS, kind: 'dragon' })) === hashOf(none),
      inheritedKind: hashOf(draw({ ...OCTOPUS, kind: 'constructor' })) === hashOf(none),
      head: inkAt(alien, 100, 75), robe: inkAt(alien, 100, 170), eye: inkAt(alien, 80, 99),
      barePatch: hashOf(bare) !== hashOf(none),
    };
  }, OCTOPUS);
  assert.deepEqual(result, { unknownKind: true, inheritedKind: true, head: 0, robe: 255, eye: 255, barePatch: true });
});

test('the face is drawn over the patches', async () => {
  const { plain, patched, besideEye } = await tab.evaluate((OCTOPUS) => {
    // A big snow-white heart over the left eye (75, 97) of the octopus.
    const patch = { type: 'heart', colour: '#FBF8F2', x: 75, y: 99, size: 3.2, rot: 0 };
    const draw = (decor) => {
      const c = makeCanvas(760);
      renderCritter(c, { ...OCTOPUS, decor }, 'happy');
      return c;
    };
    const a = draw([]), b = draw([patch]);
    const eye = [[75, 97], [73, 99], [71, 95], [78, 100]]; // clear of the catchlights
    return {
      plain: eye.map(([x, y]) => pixelAt(a, x, y)),
      patched: eye.map(([x, y]) => pixelAt(b, x, y)),
      besideEye: [pixelAt(a, 64, 88), pixelAt(b, 64, 88)],
    };
  }, OCTOPUS);
  // The eyeball is opaque and comes last, so the patch under it changes none of its pixels.
  assert.deepEqual(patched, plain);
  for (const [r, g, b] of plain) assert.ok(r + g + b < 200, `eye pixel ${[r, g, b]}`);
  // Beside the eye the white patch shows.
  assert.ok(besideEye[1][1] > besideEye[0][1] + 40 && besideEye[1][1] > 200, String(besideEye));
});

test('patch threads: Ink gets a light running stitch, other colours a dark one', async () => {
  const cases = [
    { colour: '#1D1A1A', stitch: 'light' },
    { colour: '#1d1a1a', stitch: 'dark' },
    { colour: undefined, stitch: 'dark', fill: [0x12, 0x10, 0x10] },
  ];
  const seen = await tab.evaluate((cases) => cases.map(({ colour }) => {
    // A large star above the ball's face; its running stitch follows the outline at 0.78.
    const d = { type: 'star', x: 100, y: 76, size: 4, rot: 0 };
    if (colour) d.colour = colour;
    const c = makeCanvas(760);
    renderCritter(c, { kind: 'ball', front: '#F0D98E', back: '#4C4947', decor: [d] }, 'happy');
    const corners = [];
    for (let i = 0; i < 10; i++) {
      const r = (i % 2 ? 2.3 : 5.4) * 0.78 * d.size, a = ((-90 + 36 * i) * Math.PI) / 180;
      corners.push([d.x + r * Math.cos(a), d.y + r * Math.sin(a)]);
    }
    let brightest = 0;
    for (let i = 0; i < 10; i++) {
      const [x0, y0] = corners[i], [x1, y1] = corners[(i + 1) % 10];
      for (let t = 0.1; t < 0.9; t += 0.02) {
        const [r, g, b] = pixelAt(c, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
        brightest = Math.max(brightest, (r + g + b) / 3);
      }
    }
    // the fill, between the sheen's threads: the darkest pixel near the centre
    let fill = [255, 255, 255];
    for (let x = 98; x < 102; x += 0.15) {
      const p = pixelAt(c, x, d.y);
      if (p[0] + p[1] + p[2] < fill[0] + fill[1] + fill[2]) fill = p.slice(0, 3);
    }
    return { brightest, fill };
  }), cases);
  cases.forEach(({ colour, stitch, fill }, i) => {
    const { brightest } = seen[i];
    if (stitch === 'light') assert.ok(brightest > 100, `${colour}: ${brightest}`);
    else assert.ok(brightest < 60, `${colour}: ${brightest}`);
    if (fill) seen[i].fill.forEach((v, k) => assert.ok(Math.abs(v - fill[k]) <= 3, `fill ${seen[i].fill}`));
  });
});

test('tuft density follows the canvas size: 0.4 up to 208 px, 1.3 from 676 px', async () => {
  // Every image draw of a render is one tuft; the ball has one part.
  const counts = await tab.evaluate(() => {
    const proto = CanvasRenderingContext2D.prototype;
    const drawImage = proto.drawImage;
    let draws = 0;
    proto.drawImage = function (...args) { draws++; return drawImage.apply(this, args); };
    try {
      return [44, 208, 520, 760, 1000].map((px) => {
        draws = 0;
        renderCritter(makeCanvas(px), { kind: 'ball', front: '#F0D98E', back: '#4C4947' });
        return draws;
      });
    } finally {
      proto.drawImage = drawImage;
    }
  });
  // density 0.4: 823 + 180; 1.0: 2057 + 450; 1.3: 2674 + 585
  assert.deepEqual(counts, [1003, 1003, 2507, 3259, 3259]);
});

test('the sleeping z\'s are set in Instrument Sans once the fonts are ready', async () => {
  const fresh = await openPageWith(browser, server, page());
  try {
    const result = await fresh.evaluate(async () => {
      const spec = { kind: 'ball', front: '#F0D98E', back: '#4C4947' };
      const draw = () => {
        const c = makeCanvas(432);
        renderCritter(c, spec, 'sleepy');
        return c;
      };
      const before = draw(); // the font starts loading here; the z's show in the fallback
      await document.fonts.load('600 15px "Instrument Sans"', 'z');
      await document.fonts.ready;
      const after = draw();
      const g = (c, x, y, w, h) => Array.from(c.getContext('2d').getImageData(x, y, w, h).data);
      const k = 432 / 216;
      const zBox = (c) => g(c, (150 + 8) * k, (20 + 8) * k, 36 * k, 32 * k);
      const rest = (c) => g(c, 0, (60 + 8) * k, 432, 432 - (60 + 8) * k);
      return {
        loaded: document.fonts.check('600 15px "Instrument Sans"', 'z'),
        zChanged: zBox(before).join() !== zBox(after).join(),
        zInk: zBox(after).some((v, i) => i % 4 === 3 && v > 0),
        restSame: rest(before).join() === rest(after).join(),
      };
    });
    assert.deepEqual(result, { loaded: true, zChanged: true, zInk: true, restSame: true });
  } finally {
    await fresh.close();
  }
});

test('a fabric swatch is lit plush over the whole square, brighter at the upper left', async () => {
  const result = await tab.evaluate(() => {
    const c = makeCanvas(88);
    const g = c.getContext('2d');
    drawSwatch(c, '#F0AFC4');
    const mean = (x, y) => {
      const d = g.getImageData(x, y, 22, 22).data;
      let sum = 0, alpha = 255;
      for (let i = 0; i < d.length; i += 4) { sum += d[i] + d[i + 1] + d[i + 2]; alpha = Math.min(alpha, d[i + 3]); }
      return { light: sum / (d.length / 4) / 3, alpha };
    };
    const first = hashOf(c);
    drawSwatch(c, '#F0AFC4');
    return { upperLeft: mean(4, 4), lowerRight: mean(62, 62), again: hashOf(c) === first };
  });
  assert.equal(result.upperLeft.alpha, 255);
  assert.equal(result.lowerRight.alpha, 255);
  assert.ok(result.upperLeft.light > result.lowerRight.light + 20, JSON.stringify(result));
  assert.ok(result.again);
});

test('HEART is a red heart picture hidden from assistive technology', async () => {
  const result = await tab.evaluate(async () => {
    const holder = document.createElement('div');
    holder.innerHTML = HEART;
    document.body.append(holder);
    const svg = holder.firstElementChild;
    const box = svg.querySelector('path').getBBox();
    // Drawn at its view box size: the middle is red, the corners empty.
    const img = new Image();
    img.src = 'data:image/svg+xml,' + encodeURIComponent(new XMLSerializer().serializeToString(svg));
    await img.decode();
    const c = document.createElement('canvas');
    c.width = 100;
    c.height = 92;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0, 100, 92);
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
    holder.remove();
    return {
      ns: svg.namespaceURI, hidden: svg.getAttribute('aria-hidden'), viewBox: svg.getAttribute('viewBox'),
      box: [box.x, box.y, box.width, box.height], middle: at(50, 50), corner: at(2, 88),
    };
  });
  assert.equal(result.ns, 'http://www.w3.org/2000/svg');
  assert.equal(result.hidden, 'true');
  assert.equal(result.viewBox, '0 0 100 92');
  assert.deepEqual(result.box, [4, 4, 92, 84]);
  const [r, g, b, a] = result.middle;
  assert.ok(r > 150 && g < 100 && b < 100 && a === 255, String(result.middle));
  assert.equal(result.corner[3], 0);
});
