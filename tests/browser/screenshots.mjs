#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of the pages in docs/: each page on a phone upright (390x844)
// and on its side (844x390), 3 device pixels a CSS pixel, a touch screen, and
// in a laptop's window (1280x800); the game after a spin, cizim with two strokes.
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

const browser = await launch(engine);
try {
  for (const [name, play] of [['reelmatik', reelmatik], ['cizim', cizim]]) {
    for (const [width, height, phone] of [[390, 844, true], [844, 390, true], [1280, 800, false]]) {
      const page = await open(browser, join(pages, `${name}.html`), { width, height, ratio: phone ? 3 : 1, touch: phone });
      await play(page);
      await sleep(500);
      await page.screenshot(join(docs, phone ? `web-${name}-${width}x${height}.png` : `web-${name}.png`));
      await page.close();
    }
  }
} finally {
  await browser.close();
}
