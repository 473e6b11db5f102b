// The plush renderer's pure parts in Node, without a DOM: the generator, colours and tones,
// the light model, tuft counts and placement, and the tables' lookups.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const critters = require('../../web/assets/critters');
const { rng, mixArr, mix, toHex, toneArr, toneColour, toneIndex, tone, tuftCounts, tufts,
  roleColour, densityFor, furName, KINDS } = critters;

const BLUSH = '#F0AFC4';
const close = (actual, expected, eps = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= eps, `${actual} is not ${expected}`);

test('loads without a DOM and gives the page-wide names', () => {
  for (const name of ['renderCritter', 'makeCanvas', 'drawSwatch', 'furName'])
    assert.equal(typeof critters[name], 'function', name);
  assert.equal(critters.FURS.length, 12);
  assert.equal(critters.PATCH_COLOURS.length, 6);
  assert.match(critters.HEART, /^<svg[^>]* viewBox="0 0 100 92"/);
  assert.deepEqual(Object.keys(KINDS), ['octopus', 'llama', 'alien', 'ball']);
  assert.deepEqual(Object.values(KINDS).map((k) => k.label), ['Octopus', 'Llama', 'Space baby', 'Squishy ball']);
});

test('the seeded generator gives the published mulberry32 values', () => {
  for (const [seed, expected] of [
    [1, [0.6270739405881613]],
    [101, [0.1356478596571833, 0.764801949961111, 0.5406083094421774]],
  ]) {
    const G = rng(seed);
    assert.deepEqual(expected.map(() => G()), expected, `seed ${seed}`);
  }
  const a = rng(7), b = rng(7);
  for (let i = 0; i < 1000; i++) {
    const x = a();
    assert.equal(x, b());
    assert.ok(x >= 0 && x < 1);
  }
});

test('colour mixing rounds halves upwards and writes lower-case hex', () => {
  for (const [role, expected] of [
    ['muzzle', '#f8dbe4'],
    ['inner', '#e3a5ae'], // red 226.5 rounds up to 227
    ['alt', '#ABD0EA'],
    ['robe', '#C8B493'],
    ['robe2', '#A8946F'],
    ['body', BLUSH],
    [undefined, BLUSH],
  ]) assert.equal(roleColour(role, BLUSH, '#ABD0EA'), expected, String(role));

  assert.deepEqual(mixArr('#000000', '#030303', 0.5), [2, 2, 2]); // 1.5 → 2
  assert.deepEqual(mixArr('#FFFFFF', 'k', 1), [24, 16, 12]);
  assert.equal(mix(BLUSH, 'w', 0.55), 'rgb(248,219,228)');
  assert.equal(toHex('rgb(248,219,228)'), '#f8dbe4');
  assert.equal(toHex('rgb(1,2,3)'), '#010203');
  assert.equal(toHex('#ABCDEF'), '#ABCDEF');
});

test('tones run from 48 % towards the warm black to 34 % towards white, none plain', () => {
  for (const [colour, i, expected] of [
    ['#FFFFFF', 0, [144, 140, 138]],
    ['#FFFFFF', 5, [245, 245, 244]], // about 4.4 % darker
    ['#000000', 6, [8, 8, 8]], // about 3.1 % lighter
    ['#000000', 11, [87, 87, 87]],
  ]) assert.deepEqual(toneArr(colour, i), expected, `${colour} tone ${i}`);
  assert.equal(toneColour('#000000', 11), 'rgb(87,87,87)');
});

test('toneIndex picks the nearest tone, halves upwards, clamped to 0…11', () => {
  for (const [t, expected] of [
    [-1, 0], [1, 11], [-3, 0], [3, 11],
    [0, 6], // 5.5 rounds up
    [-0.15, 5], [0.149, 6], [0.59, 9],
  ]) assert.equal(toneIndex(t), expected, `t = ${t}`);
});

test('the light falls from the upper left onto a dome', () => {
  close(tone(0, 0), 0.1485, 1e-4);
  close(tone(-0.5, -0.5), 0.5904, 1e-4);
  assert.equal(tone(Math.SQRT1_2, Math.SQRT1_2), -1); // lower right rim
  assert.equal(tone(3, 3), -1); // outside the outline counts as the rim
  assert.ok(tone(-0.3, -0.3) > tone(0.3, 0.3));
});

test('tuft density follows the canvas size between 0.4 and 1.3', () => {
  for (const [size, density] of [[44, 0.4], [208, 0.4], [520, 1], [676, 1.3], [760, 1.3], [1000, 1.3]])
    close(densityFor(size), density);
  close(densityFor(300), 300 / 520);
});

test('tuft counts follow area, outline, density and fluff', () => {
  const sum = (kind, density) => KINDS[kind].parts.reduce((acc, p) => {
    const { n, m } = tuftCounts(p, density);
    return { n: acc.n + n, m: acc.m + m };
  }, { n: 0, m: 0 });
  // The octopus: about 4,360 surface and 3,040 silhouette tufts at 760 px, 5,700 in all at
  // density 1 and 2,300 at the floor.
  assert.deepEqual(sum('octopus', 1.3), { n: 4363, m: 3039 });
  const at = (density) => { const { n, m } = sum('octopus', density); return n + m; };
  assert.equal(at(1), 5692);
  assert.equal(at(0.4), 2282);
  // The octopus head at density 1; the llama's topknot (fluff 1.8) gets more silhouette tufts.
  assert.deepEqual(tuftCounts(KINDS.octopus.parts[14], 1), { n: 1749, m: 519 });
  assert.deepEqual(tuftCounts(KINDS.llama.parts[9], 1), { n: 55, m: 166 });
  assert.deepEqual(tuftCounts({ x: 0, y: 0, rx: 1, ry: 1 }, 0.1), { n: 0, m: 1 }); // 0.05 and 0.88
});

test('tufts are placed from the generator in the described order of draws', () => {
  const part = KINDS.octopus.parts[0]; // x 38, y 175, rx 13, ry 7.5, seed 101
  const list = tufts(part, 101, 1);
  const { n, m } = tuftCounts(part, 1);
  assert.equal(list.length, (n + m) * 4);
  // The first three draws of seed 101 give u, v (accepted: inside the circle) and the size.
  close(list[0], 38 + (2 * 0.1356478596571833 - 1) * 13);
  close(list[1], 175 + (2 * 0.764801949961111 - 1) * 7.5);
  close(list[2], 1.6 + 2.2 * 0.5406083094421774);
  assert.deepEqual(tufts(part, 101, 1), list);
  assert.notDeepEqual(tufts(part, 108, 1), list);
});

test('tufts keep to the part: surface inside, silhouette within the push band, turned clockwise', () => {
  const cases = [
    { x: 50, y: 60, rx: 10, ry: 1, rot: 45, fluff: 1 },
    { x: 50, y: 60, rx: 10, ry: 1, rot: -45, fluff: 1 },
    { x: 100, y: 118, rx: 66, ry: 62, fluff: 0.8 },
  ];
  for (const p of cases) {
    const a = ((p.rot || 0) * Math.PI) / 180;
    const { n } = tuftCounts(p, 1.3);
    const list = tufts(p, 5, 1.3);
    const short = Math.min(p.rx, p.ry);
    for (let o = 0, i = 0; o < list.length; o += 4, i++) {
      // back into the part's own unit coordinates: undo the clockwise turn, then the radii
      const dx = list[o] - p.x, dy = list[o + 1] - p.y;
      const u = (dx * Math.cos(a) + dy * Math.sin(a)) / p.rx;
      const v = (-dx * Math.sin(a) + dy * Math.cos(a)) / p.ry;
      const r = Math.hypot(u, v);
      const s = list[o + 2], t = list[o + 3];
      assert.ok(Number.isInteger(t) && t >= 0 && t <= 11);
      if (i < n) {
        assert.ok(r <= 1 + 1e-9, `surface tuft ${i} at ${r}`);
        assert.ok(s >= 1.6 * p.fluff && s <= 3.8 * p.fluff);
      } else {
        const k = r - 1;
        assert.ok(k >= (-0.65 * p.fluff) / short - 1e-9 && k <= (1.95 * p.fluff) / short + 1e-9, `push ${k}`);
        assert.ok(s >= 1.8 * p.fluff && s <= 3.8 * p.fluff);
      }
      // a long thin part turned +45° runs from the upper left to the lower right on screen
      if (p.rot === 45) assert.ok(Math.abs(dx - dy) < 4);
      if (p.rot === -45) assert.ok(Math.abs(dx + dy) < 4);
    }
  }
});

test('surface tufts are lit from the upper left', () => {
  const p = KINDS.ball.parts[0];
  const list = tufts(p, 101, 1);
  const { n } = tuftCounts(p, 1);
  const mean = (pick) => {
    let sum = 0, count = 0;
    for (let o = 0; o < n * 4; o += 4) if (pick(list[o] - p.x, list[o + 1] - p.y)) { sum += list[o + 3]; count++; }
    return sum / count;
  };
  assert.ok(mean((dx, dy) => dx < -20 && dy < -20) > mean((dx, dy) => dx > 20 && dy > 20) + 3);
});

test('furName matches the fabric colour text exactly', () => {
  for (const [colour, name] of [
    ['#F0AFC4', 'Blush'], ['#4C4947', 'Charcoal'], ['#F0D98E', 'Butter'],
    ['#f0afc4', 'Custom'], ['#123456', 'Custom'],
    ['#F1CB55', 'Custom'], // the thread called Butter is no fabric
    [undefined, 'Custom'],
  ]) assert.equal(furName(colour), name, String(colour));
});
