#!/usr/bin/env node
// The landing page's pictures, drawn by the renderer in headless Chromium from the page's own
// sample critter (MOCHI in web/index.html):
//   web/assets/icon-512.png, icon-192.png, icon-180.png  the icon card (critter on the lemon glow)
//   web/assets/icon.svg                                    the same card: the glow as a vector
//                                                          gradient, the critter as an embedded PNG
//   web/assets/og-default.png                              the preview card of Mochi, happy, 1200 × 630
//
//   node tools/landing-pictures.mjs [output folder, default web/assets]
import { writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../tests/support/browser.mjs';
import { serveFolder } from '../tests/support/static-server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = process.argv[2] ?? join(root, 'web/assets');

// Runs in the landing page: every picture as a PNG data address, and the SVG's text.
async function drawPictures() {
  const png = (canvas) => canvas.toDataURL('image/png');
  const icon = Quibly.iconCard(MOCHI);
  const scaled = (px) => {
    const c = makeCanvas(px);
    const ctx = c.getContext('2d');
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(icon, 0, 0, px, px);
    return png(c);
  };
  // The svg keeps the icon card's geometry on a 512 box: the glow from a circle of radius 20 at
  // (256, 204.8) to one of radius 384 at (256, 256), the critter at 0.9 of the card.
  const critter = makeCanvas(256);
  renderCritter(critter, MOCHI, 'happy', 'happy');
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">
<defs><radialGradient id="glow" gradientUnits="userSpaceOnUse" fx="256" fy="204.8" fr="20" cx="256" cy="256" r="384">
<stop offset="0" stop-color="#FAF6E4"/><stop offset="1" stop-color="#F4EDCB"/></radialGradient></defs>
<rect width="512" height="512" fill="url(#glow)"/>
<image x="25.6" y="30.72" width="460.8" height="460.8" href="${png(critter)}"/>
</svg>
`;
  return {
    'icon-512.png': png(icon), 'icon-192.png': scaled(192), 'icon-180.png': scaled(180),
    'og-default.png': png(await Quibly.previewCard(MOCHI, 'happy')), 'icon.svg': svg,
  };
}

const server = await serveFolder(join(root, 'web'));
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ reducedMotion: 'reduce' });
  await page.goto(`${server.url}/index.html`);
  const pictures = await page.evaluate(drawPictures);
  mkdirSync(outDir, { recursive: true });
  for (const [name, data] of Object.entries(pictures)) {
    const body = name.endsWith('.png') ? Buffer.from(data.split(',')[1], 'base64') : data;
    writeFileSync(join(outDir, name), body);
    console.log(join(outDir, name));
  }
} finally {
  await browser.close();
  await server.close();
}
