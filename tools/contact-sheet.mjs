#!/usr/bin/env node
// Contact sheet of the plush renderer: every kind × mood × face, plain and with patches, at
// 44, 112, 220 and 760 pixels, plus the 12 fabric swatches, in one PNG (headless Chromium).
// The 760-pixel renders are shown at half size so the sheet stays viewable; a second PNG holds
// each kind's four faces at full size for a close look at the fur.
//
//   node tools/contact-sheet.mjs [output folder, default tests/output]
import { writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/support/browser.mjs';
import { serveFolder, openPageWith } from '../tests/support/static-server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2] ?? join(root, 'tests/output');

const PAGE = `<!doctype html><meta charset="utf-8">
<link rel="stylesheet" href="assets/fonts"><script src="assets/critters"></script>`;

// Runs in the page: draws both sheets and gives them back as PNG data addresses.
async function drawSheets() {
  await document.fonts.load('600 15px "Instrument Sans"', 'z');
  await document.fonts.load('600 14px "Bricolage Grotesque"', 'Ab');
  await document.fonts.ready;

  const COLOURS = {
    octopus: ['#F0AFC4', '#ABD0EA'], llama: ['#EFE6D6', '#C38B5A'],
    alien: ['#B3DECD', '#C3B3DE'], ball: ['#F0D98E', '#4C4947'],
  };
  // Hearts and stars in several threads; the last one of each kind sits on an eye.
  const DECOR = {
    octopus: [
      { type: 'heart', colour: '#D24B43', x: 62, y: 132, size: 2.2, rot: -0.2 },
      { type: 'star', colour: '#1D1A1A', x: 128, y: 58, size: 2, rot: 0.3 },
      { type: 'heart', colour: '#FBF8F2', x: 140, y: 135, size: 2.5, rot: 0.1 },
      { type: 'star', colour: '#F1CB55', x: 75, y: 97, size: 1.4, rot: 0 },
    ],
    llama: [
      { type: 'heart', colour: '#EC93B0', x: 100, y: 160, size: 2.4, rot: 0.2 },
      { type: 'star', colour: '#79AEDC', x: 130, y: 170, size: 2, rot: -0.3 },
      { type: 'flower', x: 116, y: 77, size: 1.2, rot: 0 },
    ],
    alien: [
      { type: 'star', colour: '#F1CB55', x: 100, y: 170, size: 2.2, rot: 0.1 },
      { type: 'heart', colour: '#D24B43', x: 118, y: 70, size: 2, rot: 0.3 },
      { type: 'heart', colour: '#1D1A1A', x: 80, y: 99, size: 1.6, rot: -0.2 },
    ],
    ball: [
      { type: 'heart', colour: '#FBF8F2', x: 70, y: 80, size: 2.5, rot: -0.3 },
      { type: 'star', colour: '#D24B43', x: 138, y: 160, size: 2.1, rot: 0.2 },
      { type: 'heart', colour: '#79AEDC', x: 128, y: 114, size: 1.3, rot: 0 },
    ],
  };
  const MOODS = ['happy', 'grumpy', 'sleepy'];
  const FACES = ['happy', 'grumpy', 'sleepy', 'squeeze'];
  const SECTIONS = [[44, 1], [112, 1], [220, 1], [760, 0.5]];
  const GAP = 10, LABEL_W = 150, HEAD = 64;

  const columns = MOODS.flatMap((mood) => FACES.map((face) => ({ mood, face })));
  const rows = Object.keys(KINDS).flatMap((kind) => [false, true].map((patched) => ({ kind, patched })));
  const tileOf = ([px, shown]) => Math.round(px * shown);
  const pitchOf = (s) => Math.max(tileOf(s) + GAP, 96);
  const sectionHeight = (s) => HEAD + rows.length * (tileOf(s) + GAP);
  const width = LABEL_W + columns.length * pitchOf(SECTIONS[3]);
  const swatchHeight = HEAD + 88 + GAP;
  const height = SECTIONS.reduce((h, s) => h + sectionHeight(s), 0) + swatchHeight + GAP;

  const sheet = makeCanvas(width);
  sheet.height = height;
  const g = sheet.getContext('2d');
  g.fillStyle = '#F2F0EB';
  g.fillRect(0, 0, width, height);
  const text = (t, x, y, size = 14, weight = 600) => {
    g.fillStyle = '#2B2622';
    g.font = `${weight} ${size}px "Bricolage Grotesque", sans-serif`;
    g.fillText(t, x, y);
  };

  let top = GAP;
  for (const section of SECTIONS) {
    const [px, shown] = section;
    const tile = tileOf(section);
    const pitch = pitchOf(section);
    const canvas = makeCanvas(px);
    text(`${px} px${shown !== 1 ? ` (shown at ${shown * 100} %)` : ''}`, GAP, top + 24, 22);
    columns.forEach(({ mood, face }, c) => {
      const x = LABEL_W + c * pitch;
      text(`${mood}`, x, top + 44, 11, 500);
      text(`face ${face}`, x, top + 58, 11, 500);
    });
    rows.forEach(({ kind, patched }, r) => {
      const y = top + HEAD + r * (tile + GAP);
      text(`${KINDS[kind].label}${patched ? ' + patches' : ''}`, GAP, y + Math.min(tile, 40) / 2 + 5, 12, 500);
      columns.forEach(({ mood, face }, c) => {
        const [front, back] = COLOURS[kind];
        renderCritter(canvas, { kind, front, back, decor: patched ? DECOR[kind] : [] }, mood, face);
        g.drawImage(canvas, LABEL_W + c * pitch, y, tile, tile);
      });
    });
    top += sectionHeight(section);
  }
  text('drawSwatch, 88 px', GAP, top + 24, 22);
  const swatch = makeCanvas(88);
  FURS.forEach(({ name, colour }, i) => {
    const x = LABEL_W + i * (88 + 40);
    drawSwatch(swatch, colour);
    g.drawImage(swatch, x, top + HEAD - 14);
    text(name, x, top + 44, 11, 500);
  });

  // Full size: each kind's four faces at 760 px, front side (grumpy mood for the grumpy face).
  const detail = makeCanvas(4 * 760);
  const d = detail.getContext('2d');
  d.fillStyle = '#F2F0EB';
  d.fillRect(0, 0, detail.width, detail.height);
  const big = makeCanvas(760);
  Object.keys(KINDS).forEach((kind, r) => FACES.forEach((face, c) => {
    const [front, back] = COLOURS[kind];
    const mood = face === 'squeeze' ? 'happy' : face;
    renderCritter(big, { kind, front, back, decor: r % 2 ? DECOR[kind] : [] }, mood, face);
    d.drawImage(big, c * 760, r * 760);
  }));
  return [sheet.toDataURL('image/png'), detail.toDataURL('image/png')];
}

const server = await serveFolder(join(root, 'web'));
const browser = await launchBrowser();
try {
  const page = await openPageWith(browser, server, PAGE);
  const [sheet, detail] = await page.evaluate(drawSheets);
  mkdirSync(outDir, { recursive: true });
  const save = (name, url) => {
    writeFileSync(join(outDir, name), Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    console.log(join(outDir, name));
  };
  save('critters-sheet.png', sheet);
  save('critters-760.png', detail);
} finally {
  await browser.close();
  await server.close();
}
