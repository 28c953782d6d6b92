#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of the pages in docs/: each page on a phone upright (390x844)
// and on its side (844x390), 3 device pixels a CSS pixel, a touch screen, and
// in a laptop's window (1280x800); the game after a spin, cizim with two strokes;
// and cizim upright zoomed in by two fingers, with a stroke of one (Chromium's touch).
//
//   node tests/browser/screenshots.mjs [PAGES_DIR] [ENGINE] [OUT_DIR]
import { join } from 'node:path';
import { box, launch, open, until } from './browser.mjs';
import { text } from './screen.mjs';

const pages = process.argv[2] ?? 'build/web/pages';
const engine = process.argv[3] ?? 'chromium';
const docs = process.argv[4] ?? new URL('../../docs/', import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function reelmatik(page) {
  await until(page, (s) => s.cols === 80 && text(s, 52, 8, 24).includes('ÇIKIŞ'), 'the play screen', 15_000);
  const touch = await page.evaluate(() => document.body.classList.contains('touch'));
  for (const [key, button] of [['ArrowDown', 'down'], ['Enter', 'enter']]) await (touch ? page.tap(`#touch-keys [data-key=${button}]`) : page.key(key));
  await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'the payout', 15_000);
}

async function cizim(page) {
  await until(page, (s) => s.rows === 50 && text(s, 79, 48, 1) === '█', 'the drawing screen');
  const b = await box(page, '#screen');
  const at = (x, y) => [b[0] + (x - 0.5) * b[2] / 80, b[1] + (y - 0.5) * b[3] / 50];
  for (const [colour, from, to] of [[[7, 15], [20, 20], [60, 20]], [[3, 13], [20, 22], [20, 40]]]) {
    await page.mouse.move(...at(...colour));
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(...at(...from));
    await page.mouse.down();
    await page.mouse.move(...at(...to), 40);
    await page.mouse.up();
  }
}

// Two fingers apart and to the right (the palette comes into view), a tap on light green, a stroke.
async function zoomed(page) {
  const b = await box(page, '#screen');
  const at = (x, y) => [b[0] + (x - 0.5) * b[2] / 80, b[1] + (y - 0.5) * b[3] / 50];
  const [p, q] = [at(16, 20), at(20, 24)];
  await page.touches('touchStart', [[...p, 1], [...q, 2]]);
  for (let i = 1; i <= 6; ++i) await page.touches('touchMove', [[p[0] - 4 * i, p[1] - 4 * i, 1], [q[0] + 4 * i, q[1] + 4 * i, 2]]);
  for (let i = 1; i <= 8; ++i) await page.touches('touchMove', [[p[0] - 24 + 30 * i, p[1] - 24, 1], [q[0] + 24 + 30 * i, q[1] + 24, 2]]);
  await page.touches('touchEnd', []);
  const z = await box(page, '#screen');
  const cell = (x, y) => [z[0] + (x - 0.5) * z[2] / 80, z[1] + (y - 0.5) * z[3] / 50];
  await page.touches('touchStart', [[...cell(7, 21), 3]]);
  await page.touches('touchEnd', []);
  await sleep(100);
  await page.touches('touchStart', [[...cell(14, 24), 4]]);
  for (let x = 15; x <= 26; ++x) await page.touches('touchMove', [[...cell(x, 24 + Math.floor((x - 14) / 3)), 4]]);
  await page.touches('touchEnd', []);
}

const browser = await launch(engine);
try {
  for (const [name, play] of [['reelmatik', reelmatik], ['cizim', cizim]]) {
    for (const [width, height, phone] of [[390, 844, true], [844, 390, true], [1280, 800, false]]) {
      const page = await open(browser, join(pages, `${name}.html`), { width, height, ratio: phone ? 3 : 1, touch: phone });
      await play(page);
      await sleep(500);
      await page.screenshot(join(docs, phone ? `web-${name}-${width}x${height}.png` : `web-${name}.png`));
      if (name === 'cizim' && width === 390 && page.touches) {
        await zoomed(page);
        await sleep(500);
        await page.screenshot(join(docs, 'web-cizim-390x844-zoomed.png'));
      }
      await page.close();
    }
  }
} finally {
  await browser.close();
}
