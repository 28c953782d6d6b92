// SPDX-License-Identifier: GPL-2.0-or-later
// reelmatik.html opened from disk in headless chromium, at two window sizes:
// the opening, a spin with its result and money, help and back, the exit
// item and the page's line below the last picture.
//
//   node reelmatik.test.mjs PAGES_DIR
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { launch, open, until } from './browser.mjs';
import { attr, canvasAgainstModel, shows, text } from './screen.mjs';

const page_file = join(process.argv[2] ?? '../../build/web/pages', 'reelmatik.html');
const menu = ['->      ÇALIŞTIR      <-', '->    Yeniden Başla   <-', '-> Oyun Nasıl Oynanır <-',
  '->        YAPIM       <-', '->        ÇIKIŞ       <-'];
const symbols = ['☺', '☻', '♥', '♦', '♣', '♠'];
const sums = (s) => [17, 19, 21].map((y) => text(s, 52, y, 24).trim().replace(/ +/g, ' '));
const playScreen = (s) => s.cols === 80 && text(s, 52, 8, 24) === menu[4] && text(s, 18, 7, 1) === '-';

function expectCanvas(c) {
  assert.ok(c.looked > 100, `only ${c.looked} cells looked at`);
  assert.deepEqual(c.wrong, [], 'canvas pixels that differ from the model');
}

// What the payout slot and the message say must follow from the reels; returns the next sums.
function spinResult(s) {
  const [a, b, c] = [18, 25, 32].map((x) => symbols.indexOf(text(s, x, 7, 1)));
  assert.ok(a >= 0 && b >= 0 && c >= 0, text(s, 16, 7, 19));
  for (const x of [18, 25, 32]) assert.ok(shows(s, x, 7, symbols[[a, b, c][[18, 25, 32].indexOf(x)]], 10, 1));
  const payout = text(s, 30, 16, 4), top = text(s, 16, 12, 19), bottom = text(s, 16, 13, 19);
  if (a === b && b === c) {
    assert.equal(payout, '100L');
    assert.equal(top, ' ! ! Tebrikler ! ! ');
    assert.equal(bottom, '     KAZANDINIZ    ');
    return ['PARA :116 TL', 'HARCANAN :0 TL', 'KAZANILAN :100 TL'];
  }
  assert.equal(top, '    T e k r a r    ');
  assert.equal(bottom, '      DENEYİN      ');
  if ((a === b || b === c) && a !== c) {
    assert.equal(payout, '  2L');
    return ['PARA :18 TL', 'HARCANAN :2 TL', 'KAZANILAN :2 TL'];
  }
  assert.equal(payout, ' 0 L');
  return ['PARA :14 TL', 'HARCANAN :2 TL', 'KAZANILAN :0 TL'];
}

// The second size is a touch screen: the first Down and Enter are the on-screen keys.
for (const [width, height, touch] of [[1280, 900, false], [700, 520, true]]) {
  test(`the whole game at ${width}x${height}${touch ? ', touch keys' : ''}`, { timeout: 90_000 }, async () => {
    const browser = await launch();
    try {
      const page = await open(browser, page_file, width, height, touch);
      const press = async (key, button) => (touch ? page.tap(`#touch-keys [data-key=${button}]`) : page.keyboard.press(key));
      // The opening in the 40-column mode: the title, each cell 16 pixels wide.
      let s = await until(page, (s) => s.cols === 40 && text(s, 17, 10, 1) === 'S', 'the title');
      assert.equal(text(s, 17, 10, 7), 'S L O T');
      expectCanvas(await canvasAgainstModel(page));

      s = await until(page, playScreen, 'the play screen', 15_000);
      assert.equal(text(s, 14, 4, 23), '█     ☺ ☻ ♥ ♦ ♣ ♠     █');
      assert.ok(shows(s, 1, 1, '╔', 10, 1) && shows(s, 14, 3, '█', 11, 1));
      assert.deepEqual(sums(s), ['PARA :16 TL', 'HARCANAN :0 TL', 'KAZANILAN :0 TL']);
      expectCanvas(await canvasAgainstModel(page));
      // The page fits the window in whole multiples of the PC's pixels.
      const box = await page.$eval('#screen', (c) => [c.clientWidth, c.clientHeight]);
      const room = await page.$eval('#below', (b) => b.offsetHeight + 16);
      const scale = Math.max(1, Math.floor(Math.min(width / 640, (height - room) / 400)));
      assert.deepEqual(box, [640 * scale, 400 * scale]);
      assert.equal(await page.$eval('#touch-keys', (k) => getComputedStyle(k).display !== 'none'), touch);

      // Down highlights the first item, Enter spins.
      await press('ArrowDown', 'down');
      s = await until(page, (s) => ((attr(s, 52, 4) >> 4) & 7) === 4, 'the highlight');
      assert.equal(text(s, 52, 4, 24), menu[0]);
      await press('Enter', 'enter');
      s = await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'the payout', 15_000);
      const next = spinResult(s);
      expectCanvas(await canvasAgainstModel(page));
      await page.keyboard.press('x');
      s = await until(page, (s) => playScreen(s) && sums(s)[0] === next[0], 'the new sums');
      assert.deepEqual(sums(s), next);

      // Help and back.
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      s = await until(page, (s) => text(s, 11, 16, 17) === 'İyi Eğlenceler...', 'the help page', 5000);
      assert.equal(text(s, 10, 6, 25), '-- Oyun Nasıl Oynanır? --');
      await page.keyboard.press('Space');
      s = await until(page, playScreen, 'the play screen after help');
      assert.deepEqual(sums(s), next);

      // The exit item: goodbye, the end; the picture stays with the line below it.
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      s = await until(page, (s) => text(s, 58, 10, 13) === 'Byeeeeeeee...', 'goodbye');
      await page.waitForFunction(() => window.pageState.ended, { timeout: 5000 });
      assert.equal(text(await page.evaluate(() => window.screenCells()), 58, 10, 13), 'Byeeeeeeee...');
      assert.ok(await page.$eval('#ended', (e) => getComputedStyle(e).display !== 'none'));
      expectCanvas(await canvasAgainstModel(page));
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });
}
