// SPDX-License-Identifier: GPL-2.0-or-later
// reelmatik.html opened from disk in a browser engine, at two window sizes:
// the opening, a spin with its result and money, the screen's text for
// assistive technology and the one announcement of the spin's outcome, help
// and back, the exit item and the page's line below the last picture.
//
//   node reelmatik.test.mjs PAGES_DIR [chromium|firefox|webkit]
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { launch, open, until, waitFor } from './browser.mjs';
import { attr, canvasAgainstModel, shows, text } from './screen.mjs';

const page_file = join(process.argv[2] ?? '../../build/web/pages', 'reelmatik.html');
const engine = process.argv[3] ?? process.env.BROWSER_ENGINE ?? 'chromium';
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
  test(`${engine}: the whole game at ${width}x${height}${touch ? ', touch keys' : ''}`, { timeout: 120_000 }, async () => {
    const browser = await launch(engine);
    try {
      const page = await open(browser, page_file, { width, height, touch });
      const press = async (key, button) => (touch ? page.tap(`#touch-keys [data-key=${button}]`) : page.key(key));
      // The opening in the 40-column mode: the title, each cell 16 pixels wide.
      let s = await until(page, (s) => s.cols === 40 && text(s, 17, 10, 1) === 'S', 'the title');
      assert.equal(text(s, 17, 10, 7), 'S L O T');
      expectCanvas(await canvasAgainstModel(page));

      s = await until(page, playScreen, 'the play screen', 15_000);
      assert.equal(text(s, 14, 4, 23), '█     ☺ ☻ ♥ ♦ ♣ ♠     █');
      assert.ok(shows(s, 1, 1, '╔', 10, 1) && shows(s, 14, 3, '█', 11, 1));
      assert.deepEqual(sums(s), ['PARA :16 TL', 'HARCANAN :0 TL', 'KAZANILAN :0 TL']);
      expectCanvas(await canvasAgainstModel(page));
      // The screen fits the window (the fit at many sizes is fit.test.mjs); the keys show on a touch screen.
      const fit = await page.evaluate(() => { const b = document.getElementById('screen').getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom, innerWidth, innerHeight]; });
      assert.ok(fit[0] >= 0 && fit[1] >= 0 && fit[2] <= fit[4] && fit[3] <= fit[5], JSON.stringify(fit));
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('touch-keys')).display !== 'none'), touch);
      // The rows as text, labelled, for assistive technology.
      // (kept to the model a few times a second: read once it has caught up)
      const rows = await waitFor(page, () => {
        const rows = Array.from(document.getElementById('screen-text').children, (r) => r.textContent);
        return JSON.stringify(rows) === JSON.stringify(window.screenCells().text.map((r) => r.trimEnd())) && rows;
      }, 'the rows as text');
      assert.equal(rows.length, 25);
      assert.ok(/║ +PARA +:16 +TL +║/.test(rows[16]), rows[16]);
      assert.equal(await page.evaluate(() => document.getElementById('screen-text').getAttribute('aria-label')), 'reelmatik ekranı');
      if (page.accessibleText) assert.ok((await page.accessibleText()).some((t) => /PARA +:16/.test(t)), 'the rows in the accessibility tree');

      // Down highlights the first item, Enter spins.
      await press('ArrowDown', 'down');
      s = await until(page, (s) => ((attr(s, 52, 4) >> 4) & 7) === 4, 'the highlight');
      assert.equal(text(s, 52, 4, 24), menu[0]);
      const said = await page.evaluate(() => window.pageState.announcements.length);
      await press('Enter', 'enter');
      s = await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'the payout', 15_000);
      const next = spinResult(s);
      expectCanvas(await canvasAgainstModel(page));
      // Once the reels stand still, one announcement: the outcome, not the animation.
      await waitFor(page, (n) => window.pageState.announcements.length > n, 'the announcement', 3000, said);
      await new Promise((r) => setTimeout(r, 1000));
      const news = await page.evaluate(() => [window.pageState.announcements, document.getElementById('news').textContent]);
      assert.equal(news[0].length, said + 1, JSON.stringify(news[0]));
      assert.ok(/T e k r a r|Tebrikler/.test(news[1]), news[1]);
      await page.key('x');
      s = await until(page, (s) => playScreen(s) && sums(s)[0] === next[0], 'the new sums');
      assert.deepEqual(sums(s), next);

      // Help and back.
      await page.key('ArrowDown');
      await page.key('ArrowDown');
      await page.key('Enter');
      s = await until(page, (s) => text(s, 11, 16, 17) === 'İyi Eğlenceler...', 'the help page', 5000);
      assert.equal(text(s, 10, 6, 25), '-- Oyun Nasıl Oynanır? --');
      await page.key(' ');
      s = await until(page, playScreen, 'the play screen after help');
      assert.deepEqual(sums(s), next);

      // The exit item: goodbye, the end; the picture stays with the line below it.
      await page.key('ArrowDown');
      await page.key('ArrowDown');
      await page.key('Enter');
      s = await until(page, (s) => text(s, 58, 10, 13) === 'Byeeeeeeee...', 'goodbye');
      await waitFor(page, () => window.pageState.ended, 'the end');
      assert.equal(text(await page.evaluate(() => window.screenCells()), 58, 10, 13), 'Byeeeeeeee...');
      assert.ok(await page.evaluate(() => getComputedStyle(document.getElementById('ended')).display !== 'none'));
      expectCanvas(await canvasAgainstModel(page));
      await page.close();
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });
}
