// SPDX-License-Identifier: GPL-2.0-or-later
// cizim.html opened from disk in a browser engine, at two window sizes: a
// stroke with the real pointer (a mouse, then a finger where the engine has
// touch) paints the cells under it, and the pointer over a pixel is the
// driver's position of that pixel; the pop-up menu builds with its pauses
// and is announced, and Yeni clears; the page's button saves the PC screen
// as a PNG; [X] ends.
//
//   node cizim.test.mjs PAGES_DIR [chromium|firefox|webkit]
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { box, launch, open, until, waitFor } from './browser.mjs';
import { canvasAgainstModel, shows, text } from './screen.mjs';

const page_file = join(process.argv[2] ?? '../../build/web/pages', 'cizim.html');
const engine = process.argv[3] ?? process.env.BROWSER_ENGINE ?? 'chromium';
const startedUp = (s) => s.rows === 50 && text(s, 79, 48, 1) === '█' && text(s, 1, 46, 1) === 'Ç';
const black = (s, x, y) => shows(s, x, y, '█', 0, 0);
const white = (s, x, y) => shows(s, x, y, '█', 15, 0);

// The page's pixel position of the centre of 1-based cell (x, y).
async function centre(page, x, y) {
  const r = await box(page, '#screen');
  return [r[0] + (x - 0.5) * r[2] / 80, r[1] + (y - 0.5) * r[3] / 50];
}

// The page's position of the centre of pixel (x, y) of the 640x400 picture.
async function pixelCentre(page, x, y) {
  const r = await box(page, '#screen');
  return [r[0] + (x + 0.5) * r[2] / 640, r[1] + (y + 0.5) * r[3] / 400];
}

// A stroke through `path` with the mouse, or with a finger on a touch screen.
async function stroke(page, path, finger) {
  const points = [];
  for (const [x, y] of path) points.push(await centre(page, x, y));
  const [first, ...rest] = points;
  if (finger) {
    await page.finger.start(...first);
    for (const p of rest) await page.finger.move(...p);
    await page.finger.end();
  } else {
    await page.mouse.move(...first);
    await page.mouse.down();
    for (const p of rest) await page.mouse.move(...p, 2);
    await page.mouse.up();
  }
}

// The left button held on cell (x, y) until `done(screen)` holds, then let go.
async function holdUntil(page, x, y, done, what) {
  await page.mouse.move(...(await centre(page, x, y)));
  await page.mouse.down();
  try {
    return await until(page, done, what, 5000);
  } finally {
    await page.mouse.up();
  }
}

for (const [width, height, finger] of [[1400, 900, false], [800, 560, true]]) {
  test(`${engine}: drawing at ${width}x${height}${finger ? ', by touch' : ''}`, { timeout: 90_000 }, async (t) => {
    const browser = await launch(engine);
    try {
      const page = await open(browser, page_file, { width, height, touch: finger });
      // Firefox's BiDi and WebKit's WebDriver give no touch input: the stroke is the mouse's there.
      if (finger && !page.finger) t.diagnostic(`${engine} has no touch input: the stroke by mouse`);
      const byFinger = finger && page.finger !== null;
      let s = await until(page, startedUp, 'the drawing screen');
      const c = await canvasAgainstModel(page);
      assert.deepEqual(c.wrong, []);
      assert.ok(c.pointer.length <= 1, JSON.stringify(c.pointer));

      // The pointer over a pixel puts the mouse driver on that pixel's unit
      // (one a pixel in 80x50), not on its cell's corner: two pixels of cell (13, 9).
      for (const [x, y] of [[100, 67], [103, 70], [96, 64]]) {
        await page.mouse.move(...(await pixelCentre(page, x, y)));
        await waitFor(page, (x, y) => _web_mouse_x() === x && _web_mouse_y() === y, `pixel ${x},${y}`, 5000, x, y)
          .catch(async () => assert.fail(`pixel ${x},${y}: driver at ${await page.evaluate(() => [_web_mouse_x(), _web_mouse_y()])}`));
      }

      // A stroke paints black (the start colour) under the pointer, and nothing beside it.
      const path = [[20, 15], [21, 15], [22, 15], [22, 16], [22, 17]];
      await stroke(page, path, byFinger);
      s = await until(page, (s) => path.every(([x, y]) => black(s, x, y)), 'the stroke');
      for (const [x, y] of [[19, 15], [23, 15], [21, 16], [22, 18]]) assert.ok(white(s, x, y), `${x},${y}`);
      const after = await canvasAgainstModel(page);
      assert.deepEqual(after.wrong, []);

      // The positions the browser gathers into one event between two frames
      // (a quick drag) each reach the driver: thirty cells dragged through in
      // one pointermove are all painted.
      if (!finger) {
        const drag = [];
        for (let i = 0; i < 30; i++) drag.push([20 + i, 25]);
        const points = [];
        for (const [x, y] of drag) points.push(await centre(page, x, y));
        await page.mouse.move(...points[0]);
        await page.mouse.down();
        assert.equal(await page.evaluate((points) => {
          const init = (p) => ({ clientX: p[0], clientY: p[1], pointerId: 1, pointerType: 'mouse', isPrimary: true, buttons: 1, bubbles: true });
          const coalescedEvents = points.map((p) => new PointerEvent('pointermove', init(p)));
          const e = new PointerEvent('pointermove', Object.assign(init(points[points.length - 1]), { coalescedEvents }));
          document.getElementById('screen').dispatchEvent(e);
          return e.getCoalescedEvents().length;
        }, points.slice(1)), 29, 'the browser keeps the gathered positions');
        await page.mouse.move(...points[points.length - 1]);
        await page.mouse.up();
        s = await until(page, (s) => drag.every(([x, y]) => black(s, x, y)), 'every cell of the gathered drag');
        assert.ok(white(s, 19, 25) && white(s, 50, 25));
      }

      // The menu builds in its box, with its pauses: first its corner, later the last item.
      const built = Date.now();
      s = await holdUntil(page, 3, 1, (s) => text(s, 1, 2, 1) === '╔', 'the menu box');
      s = await until(page, (s) => shows(s, 4, 20, 'Ç', 10, 1) && shows(s, 2, 21, ' ', 10, 1), 'the whole menu');
      assert.ok(Date.now() - built >= 200, 'the menu built at once');
      assert.equal(text(s, 2, 4, 9), '  Yeni   ');
      assert.equal(text(s, 2, 20, 9), '  ÇIKIŞ  ');
      // The click is heard: once the menu stands, its items are announced.
      const said = await waitFor(page, () => document.getElementById('news').textContent.includes('Yeni') && document.getElementById('news').textContent, 'the menu announced', 3000);
      assert.ok(said.includes('ÇIKIŞ'), said);
      // Yeni: a fresh canvas.
      s = await holdUntil(page, 5, 4, (s) => path.every(([x, y]) => white(s, x, y)), 'the cleared canvas');
      assert.ok(shows(s, 12, 8, '╔', 10, 0));

      // The page's button saves the PC screen: a 640x400 PNG of the picture.
      const png = await page.evaluate(() => new Promise((done) => {
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          HTMLAnchorElement.prototype.click = click;
          const name = this.download;
          fetch(this.href).then((r) => r.arrayBuffer()).then((b) => done([name, Array.from(new Uint8Array(b))]));
        };
        document.getElementById('save').click();
      }));
      assert.equal(png[0], 'cizim.png');
      assert.deepEqual(png[1].slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      const size = (at) => ((png[1][at] << 24) | (png[1][at + 1] << 16) | (png[1][at + 2] << 8) | png[1][at + 3]) >>> 0;
      assert.deepEqual([size(16), size(20)], [640, 400]);
      // After IHDR, cizim's chunk with the canvas's cells (all white after
      // Yeni), its CRC right, as the terminal program's --open reads it.
      const chunk = png[1].slice(33, 33 + 12 + 3 + 2 * 67 * 40);
      assert.equal(size(33), 3 + 2 * 67 * 40);
      assert.equal(String.fromCharCode(...chunk.slice(4, 8)), 'ciZM');
      assert.deepEqual(chunk.slice(8, 11), [1, 67, 40]);
      const cells = chunk.slice(11, -4);
      assert.ok(cells.every((b, i) => b === (i % 2 === 0 ? 219 : 0x0f)), 'the white canvas');
      let crc = ~0;
      for (const b of chunk.slice(4, -4)) { crc ^= b; for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1)); }
      assert.equal(((chunk[chunk.length - 4] << 24) | (chunk[chunk.length - 3] << 16) | (chunk[chunk.length - 2] << 8) | chunk[chunk.length - 1]) >>> 0, ~crc >>> 0);

      // A real save (a download, which in Firefox takes the focus to its panel), then full screen:
      // never an uncaught error; full screen where the page keeps the focus.
      const click = async (selector) => {
        const b = await box(page, selector);
        await page.mouse.move(b[0] + b[2] / 2, b[1] + b[3] / 2);
        await page.mouse.down();
        await page.mouse.up();
      };
      if (!finger && await page.evaluate(() => !document.getElementById('full-screen').hidden)) {
        await click('#save');
        await new Promise((r) => setTimeout(r, 800));
        const focused = await page.evaluate(() => document.hasFocus());
        await click('#full-screen');
        await new Promise((r) => setTimeout(r, 800));
        const full = await page.evaluate(() => document.fullscreenElement !== null);
        if (!focused) t.diagnostic(`${engine}: the page without the focus after the save: full screen ${full ? 'entered' : 'refused, quietly'}`);
        else assert.ok(full, 'full screen after a save');
        if (full) {
          await click('#full-screen');
          await waitFor(page, () => document.fullscreenElement === null, 'full screen left');
        }
      }

      // [X] ends the program; the picture stays, with the line below it.
      await page.mouse.move(...(await centre(page, 78, 1)));
      await page.mouse.down();
      await waitFor(page, () => window.pageState.ended, 'the end');
      await page.mouse.up();
      s = await page.evaluate(() => window.screenCells());
      assert.ok(startedUp(s));
      assert.ok(await page.evaluate(() => getComputedStyle(document.getElementById('ended')).display !== 'none'));
      await page.close();
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });
}

// A finger on a phone: two fingers zoom and pan (the first finger's touch,
// with the second within 150 ms, paints nothing), a tap picks a swatch, one
// finger paints a stroke of ten cells, and the page's button goes back to
// the whole screen. Chromium's touch emulation; the others give no touch.
test(`${engine}: fingers on a phone upright 390x844`, { timeout: 90_000 }, async (t) => {
  const browser = await launch(engine);
  try {
    const page = await open(browser, page_file, { width: 390, height: 844, ratio: 3, touch: true });
    if (!page.touches) { t.skip(`${engine} has no touch input`); await page.close(); return; }
    await until(page, startedUp, 'the drawing screen');
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const cell = async (x, y) => centre(page, x, y);
    const [a, b] = [await cell(16, 20), await cell(20, 24)];
    const before = (await box(page, '#screen'))[2];
    // Two fingers: the second 40 ms after the first; they move apart, then together to the right.
    await page.touches('touchStart', [[...a, 1]]);
    await sleep(40);
    await page.touches('touchStart', [[...a, 1], [...b, 2]]);
    for (let i = 1; i <= 6; ++i) await page.touches('touchMove', [[a[0] - 4 * i, a[1] - 4 * i, 1], [b[0] + 4 * i, b[1] + 4 * i, 2]]);
    for (let i = 1; i <= 8; ++i) await page.touches('touchMove', [[a[0] - 24 + 30 * i, a[1] - 24, 1], [b[0] + 24 + 30 * i, b[1] + 24, 2]]);
    await page.touches('touchEnd', []);
    const zoomed = await page.evaluate(() => window.pageState.fit.zoom);
    assert.ok(zoomed > 2.5 && zoomed < 5, `zoomed ${zoomed}`);
    assert.ok((await box(page, '#screen'))[2] > 2.5 * before);
    // Nothing the two fingers touched is painted.
    await sleep(300);
    let s = await page.evaluate(() => window.screenCells());
    assert.ok(white(s, 16, 20) && white(s, 20, 24), 'the zoom painted');

    // What the finger aims at is on the screen now, each cell over 10 CSS pixels.
    const v = await box(page, '#view'), c = await box(page, '#screen');
    assert.ok(c[2] / 80 > 10, `a cell is ${c[2] / 80} CSS px`);
    const inView = ([x, y]) => x > v[0] && x < v[0] + v[2] && y > v[1] && y < v[1] + v[3];
    const stroke = Array.from({ length: 10 }, (_, i) => [14 + i, 25]);
    for (const [x, y] of [[3, 21], ...stroke]) assert.ok(inView(await cell(x, y)), `cell ${x},${y} out of the zoomed view`);

    // A tap on the light blue swatch, then a quick stroke of one finger.
    const swatch = await cell(3, 21);
    await page.touches('touchStart', [[...swatch, 3]]);
    await page.touches('touchEnd', []);
    await sleep(100);
    const points = [];
    for (const [x, y] of stroke) points.push(await cell(x, y));
    await page.touches('touchStart', [[...points[0], 4]]);
    for (const p of points.slice(1)) await page.touches('touchMove', [[...p, 4]]);
    await page.touches('touchEnd', []);
    s = await until(page, (s) => stroke.every(([x, y]) => shows(s, x, y, '█', 9, 0)), 'the light blue stroke');
    assert.ok(white(s, 13, 25) && white(s, 24, 25) && white(s, 16, 20), 'painted beside the stroke');

    // Back to the whole screen.
    // Back to the whole screen: the button clicked (the emulation makes no click of a tap).
    const w = await box(page, '#whole-screen');
    await page.mouse.move(w[0] + w[2] / 2, w[1] + w[3] / 2);
    await page.mouse.down();
    await page.mouse.up();
    await waitFor(page, () => window.pageState.fit.zoom === 1, 'the whole screen');
    assert.deepEqual(await box(page, '#screen'), await box(page, '#view'));
    assert.equal(await page.evaluate(() => document.getElementById('whole-screen').hidden), true);
    await page.close();
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});
