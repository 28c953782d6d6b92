// SPDX-License-Identifier: GPL-2.0-or-later
// reelmatik.html opened from disk in a browser engine, at two window sizes:
// the opening, a spin with its result and money, the screen's text for
// assistive technology and the one announcement of the spin's outcome, help
// and back, the exit item and the page's line below the last picture; the
// game's keys beside the page's buttons; and what a screen reader is told
// from the opening to the credits.
//
//   node reelmatik.test.mjs PAGES_DIR [chromium|firefox|webkit]
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { box, launch, open, until, waitFor } from './browser.mjs';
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

const highlightAt = (s) => [4, 5, 6, 7, 8].findIndex((y) => ((attr(s, 52, y) >> 4) & 7) === 4);
const announcements = (page) => page.evaluate(() => window.pageState.announcements.slice());
// The next announcement after the `n` made so far.
async function nextSaid(page, n, what, timeoutMs = 3000) {
  await waitFor(page, (n) => window.pageState.announcements.length > n, what, timeoutMs, n);
  return (await announcements(page))[n];
}

// The game keeps its keys beside the page's buttons: Tab chooses a button,
// whose Enter is then its own; a click on the game's screen gives the keys
// back (Down moves the highlight to the first item); a click on the button
// leaves it the focus without its ring, and the next Space and Enter are the game's.
// The button's clicks are counted and kept from the page (no full screen).
async function keysBesideButtons(page, t) {
  if (await page.evaluate(() => document.getElementById('full-screen').hidden)) {
    t.diagnostic(`${engine} offers no full screen to the page: no button to Tab to`);
    await page.key('ArrowDown');
    return;
  }
  await page.evaluate(() => {
    window.buttonClicks = 0;
    addEventListener('click', (e) => { if (e.target.id === 'full-screen') { ++window.buttonClicks; e.stopPropagation(); } }, true);
  });
  const focus = () => page.evaluate(() => { const f = document.activeElement; return [f.id || f.tagName, getComputedStyle(f).outlineStyle !== 'none']; });
  const click = async (selector) => {
    const b = await box(page, selector);
    await page.mouse.move(b[0] + b[2] / 2, b[1] + b[3] / 2);
    await page.mouse.down();
    await page.mouse.up();
  };
  await page.key('Tab');
  assert.deepEqual(await focus(), ['full-screen', true], 'the button chosen by Tab, its ring shown');
  await page.key('Enter');
  await waitFor(page, () => window.buttonClicks === 1, 'Enter on the button chosen by Tab');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(highlightAt(await page.evaluate(() => window.screenCells())), -1, 'the game got the Enter');
  await click('#screen');
  assert.equal((await focus())[0], 'BODY');
  await page.key('ArrowDown');
  await until(page, (s) => highlightAt(s) === 0, 'the highlight after the click on the screen');
  await click('#full-screen');
  await waitFor(page, () => window.buttonClicks === 2, 'the click on the button');
  assert.equal((await focus())[1], false, 'a focus ring after a click');
  // Space too is the game's then (an ordinary key: the highlight stays), and the focus leaves the button.
  await page.key(' ');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.evaluate(() => window.buttonClicks), 2, 'Space pressed the button');
  assert.equal((await focus())[0], 'BODY');
}

// The second size is a touch screen: the first Down and Enter are the on-screen keys.
for (const [width, height, touch] of [[1280, 900, false], [700, 520, true]]) {
  test(`${engine}: the whole game at ${width}x${height}${touch ? ', touch keys' : ''}`, { timeout: 120_000 }, async (t) => {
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
      // Once the play screen stands and the game waits, it is announced.
      await nextSaid(page, 0, 'the play screen said', 5000);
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

      // Down highlights the first item (by keyboard, beside the page's buttons), Enter spins.
      if (touch) await press('ArrowDown', 'down');
      else await keysBesideButtons(page, t);
      s = await until(page, (s) => ((attr(s, 52, 4) >> 4) & 7) === 4, 'the highlight');
      assert.equal(text(s, 52, 4, 24), menu[0]);
      assert.equal(await nextSaid(page, 1, 'the highlight said'), 'ÇALIŞTIR, seçili');
      const said = await page.evaluate(() => window.pageState.announcements.length);
      await press('Enter', 'enter');
      s = await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'the payout', 15_000);
      const next = spinResult(s);
      if (!touch) assert.equal(await page.evaluate(() => window.buttonClicks ?? 2), 2, 'the Enter after the click went to the button');
      expectCanvas(await canvasAgainstModel(page));
      // Once the reels stand still, one announcement: the outcome, not the animation.
      await waitFor(page, (n) => window.pageState.announcements.length > n, 'the announcement', 3000, said);
      await new Promise((r) => setTimeout(r, 1000));
      const news = await page.evaluate(() => [window.pageState.announcements, document.getElementById('news').textContent]);
      assert.equal(news[0].length, said + 1, JSON.stringify(news[0]));
      assert.ok(/T e k r a r|Tebrikler/.test(news[1]), news[1]);
      // Only what changed: not the menu item sharing the reels' row, not the slot's label.
      for (const kept of ['YAPIM', 'L->', 'PARA']) assert.ok(!news[1].includes(kept), `${kept} in ${news[1]}`);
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

// What a screen reader is told: nothing during the opening, keys or not;
// the play screen once it waits; each move of the highlight, read from the
// cells' colours and marked in the text; the credits once their animation
// has ended and the game waits for the key, however long that took.
test(`${engine}: what a screen reader is told`, { timeout: 120_000 }, async () => {
  const browser = await launch(engine);
  try {
    const page = await open(browser, page_file, { width: 1024, height: 768 });
    await until(page, (s) => s.cols === 40 && text(s, 17, 10, 1) === 'S', 'the title');
    await page.key('x'); // a key in the opening: the game reads it in its menu, where it draws nothing
    await page.key('x');
    await until(page, playScreen, 'the play screen', 15_000);
    assert.deepEqual(await announcements(page), [], 'said during the opening');
    let said = await nextSaid(page, 0, 'the play screen said');
    assert.ok(said.includes('ÇALIŞTIR') && /PARA :16 TL/.test(said), said);
    assert.ok(!said.includes('seçili'), `no item is highlighted before the first arrow: ${said}`);

    const rowOf = (y) => page.evaluate((y) => document.getElementById('screen-text').children[y - 1].textContent, y);
    const marked = () => page.evaluate(() => Array.from(document.getElementById('screen-text').children, (r) => r.textContent).filter((t) => t.endsWith(' (seçili)')));
    // [key, the item highlighted after it, what is said]
    const moves = [['ArrowDown', 0, 'ÇALIŞTIR, seçili'], ['ArrowDown', 1, 'Yeniden Başla, seçili'],
      ['ArrowUp', 0, 'ÇALIŞTIR, seçili'], ['ArrowUp', 4, 'ÇIKIŞ, seçili'], ['ArrowDown', 0, 'ÇALIŞTIR, seçili']];
    for (const [key, item, words] of moves) {
      const n = (await announcements(page)).length;
      await page.key(key);
      await until(page, (s) => highlightAt(s) === item, `the highlight on item ${item}`);
      assert.equal(await nextSaid(page, n, `the move to item ${item} said`), words);
      await waitFor(page, (y) => document.getElementById('screen-text').children[y - 1].textContent.endsWith(' (seçili)'), 'the row marked', 3000, 4 + item);
      assert.equal((await marked()).length, 1, JSON.stringify(await marked()));
      assert.ok((await rowOf(4 + item)).includes(menu[item]));
      if (page.accessibleText) {
        const tree = await page.accessibleText();
        assert.ok(tree.some((t) => t.includes(menu[item]) && t.endsWith('(seçili)')), 'the selected row in the accessibility tree');
        assert.ok(tree.some((t) => t === words), 'the announcement in the accessibility tree');
      }
    }

    // The credits: about eleven seconds of animation, then one announcement.
    const before = (await announcements(page)).length;
    for (let i = 0; i < 3; ++i) await page.key('ArrowDown');
    await until(page, (s) => highlightAt(s) === 3, 'the highlight on YAPIM');
    await waitFor(page, (n) => window.pageState.announcements.slice(n).includes('YAPIM, seçili'), 'YAPIM said', 3000, before);
    const n = (await announcements(page)).length;
    const started = Date.now();
    await page.key('Enter');
    said = await nextSaid(page, n, 'the credits said', 20_000);
    assert.ok(Date.now() - started >= 10_000, `said before the animation ended: ${said}`);
    for (const words of ['YAPIM', 'e-mail:', 'icq:']) assert.ok(said.includes(words), said);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await announcements(page)).length, n + 1, 'one announcement for the credits');
    await page.close();
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});
