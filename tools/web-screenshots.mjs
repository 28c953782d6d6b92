#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// Takes the README's pictures of the browser pages in headless chromium:
// the game after a spin, and a drawing in cizim.
//
//   node tools/web-screenshots.mjs [PAGES_DIR]   (after npm ci --prefix tests/browser)
import { join } from 'node:path';
import { launch, open, until } from '../tests/browser/browser.mjs';
import { text } from '../tests/browser/screen.mjs';

const pages = process.argv[2] ?? 'build/web/pages';
const browser = await launch();
try {
  let page = await open(browser, join(pages, 'reelmatik.html'), 1300, 900);
  await until(page, (s) => s.cols === 80 && text(s, 18, 7, 1) === '-', 'the play screen', 15_000);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'the payout', 15_000);
  await (await page.$('#screen')).screenshot({ path: 'docs/web-reelmatik.png' });

  page = await open(browser, join(pages, 'cizim.html'), 1300, 900);
  await until(page, (s) => s.rows === 50 && text(s, 79, 48, 1) === '█', 'the drawing screen');
  const r = await page.$eval('#screen', (c) => { const b = c.getBoundingClientRect(); return [b.left, b.top, b.width / 80, b.height / 50]; });
  const at = (x, y) => [r[0] + (x - 0.5) * r[2], r[1] + (y - 0.5) * r[3]];
  const stroke = async (colour, points) => {
    await page.mouse.click(...at(...colour));
    await new Promise((done) => setTimeout(done, 100));
    await page.mouse.move(...at(...points[0]));
    await page.mouse.down();
    for (const p of points.slice(1)) await page.mouse.move(...at(...p), { steps: 8 });
    await page.mouse.up();
  };
  await stroke([7, 15], [[25, 14], [45, 14], [45, 30], [25, 30], [25, 14]]);   // red
  await stroke([3, 13], [[50, 20], [70, 40]]);                                  // blue
  await stroke([7, 21], [[30, 40], [60, 22]]);                                  // light green
  await page.mouse.move(...at(40, 45));
  await new Promise((done) => setTimeout(done, 300));
  await (await page.$('#screen')).screenshot({ path: 'docs/web-cizim.png' });
} finally {
  await browser.close();
}
