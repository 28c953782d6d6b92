// SPDX-License-Identifier: GPL-2.0-or-later
// Both pages at the windows people have, in a browser engine: the whole
// screen inside the window, filling at least 80 % of its limiting side, its
// shape kept, sharp (a whole multiple of device pixels) or scaled by the page
// to the device pixels shown, on whole device pixels; the screen as the
// engine shows it (a screenshot) against the picture box-filtered to the
// same size; a small window said to be small; no key or button over it; no
// scrolling; the game's touch keys beside the screen on a phone on its side
// and below it upright; the layout following a change of the device pixel
// ratio. And the keys: the browser keeps its own; the icon, title and
// description; the index's icon and words.
//
//   node fit.test.mjs PAGES_DIR [chromium|firefox|webkit]
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { launch, open, until, waitFor } from './browser.mjs';
import { againstBox, canvasAgainstModel, decodePng, text } from './screen.mjs';

const pages = process.argv[2] ?? '../../build/web/pages';
const engine = process.argv[3] ?? process.env.BROWSER_ENGINE ?? 'chromium';
// [what, width, height, device pixel ratio, touch screen, where the game's keys go]
const windows = [
  ['phone upright', 390, 844, 3, true, 'below'],
  ['phone on its side', 844, 390, 3, true, 'beside'],
  ['laptop', 1280, 800, 1, false, 'none'],
  ['laptop', 1366, 768, 1, false, 'none'],
  ['browser zoom 150 %', 853, 533, 1.5, false, 'none'],
  ['small window', 320, 240, 1, false, 'none'],
];

// What the page laid out: the canvas, the window, the visible buttons, the scroll extent.
function measure(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
    const buttons = Array.from(document.querySelectorAll('button')).filter((b) => b.getClientRects().length > 0);
    const root = document.documentElement;
    return { canvas: r(canvas), backing: [canvas.width, canvas.height], window: [innerWidth, innerHeight], ratio: devicePixelRatio,
      fit: window.pageState.fit, small: document.getElementById('small').getClientRects().length > 0, buttons: buttons.map((b) => [b.textContent, ...r(b)]),
      scroll: [root.scrollWidth, root.scrollHeight, root.clientWidth, root.clientHeight] };
  });
}

function expectFit(m, keys) {
  const [l, t, r, b] = m.canvas, [vw, vh] = m.window, w = r - l, h = b - t;
  const e = 0.01;
  assert.ok(l >= -e && t >= -e && r <= vw + e && b <= vh + e, `canvas ${m.canvas} outside the window ${m.window}`);
  assert.ok(Math.max(w / vw, h / vh) >= 0.8, `canvas ${w}x${h} in ${vw}x${vh}: under 80 % of the limiting side`);
  assert.ok(Math.abs(w - h * 1.6) * m.ratio <= 1.6 + e, `shape ${w}x${h}`);
  // On whole device pixels (as near as layout's 1/64 CSS px gets), and sharp.
  for (const v of [l, t, w, h]) assert.ok(Math.abs(v * m.ratio - Math.round(v * m.ratio)) <= m.ratio / 64 + 1e-6, `${v} CSS px is not whole device pixels at ${m.ratio}`);
  const device = Math.round(w * m.ratio);
  if (m.fit.sharp) {
    assert.deepEqual(m.backing, [640, 400]);
    assert.ok(Number.isInteger(Math.round(device) / 640) && Math.round(device) % 640 === 0, `whole multiple: ${device}`);
    assert.ok(device >= 0.85 * Math.min(vw * m.ratio, vh * m.ratio * 1.6) - 1, 'a whole multiple under 85 % of the room');
  } else {
    // Scaled by the page itself to the device pixels shown.
    assert.equal(m.fit.kind, 'scaled');
    assert.deepEqual(m.backing, [device, Math.round(h * m.ratio)]);
  }
  for (const [name, bl, bt, br, bb] of m.buttons) {
    assert.ok(br <= l + e || bl >= r - e || bb <= t + e || bt >= b - e, `the button ${name} over the screen`);
    assert.ok(bl >= -e && bt >= -e && br <= vw + e && bb <= vh + e, `the button ${name} outside the window`);
  }
  assert.ok(m.scroll[0] <= m.scroll[2] && m.scroll[1] <= m.scroll[3], `scrolls: ${m.scroll}`);
  // A window too small for one device pixel a PC pixel is said to be small, beside the whole screen.
  assert.equal(m.small, m.fit.scale < 1, `the small window's notice: ${m.small} at ${m.fit.scale}`);
  assert.equal(m.fit.keys, keys);
}

// The screen as the engine shows it (a screenshot) against the picture
// box-filtered to the same device pixels. The picture is read before and
// after the screenshot, and the three taken again until they agree (the
// game's opening moves); of three such, the nearest (an engine may show a
// frame late).
async function shownAgainstBox(page) {
  let best = null;
  for (let i = 0; i < 3 && !(best && best.edges <= 2); ++i) {
    const seen = await shownOnce(page);
    if (best === null || seen.edges < best.edges) best = seen;
  }
  return best;
}
async function shownOnce(page) {
  for (let i = 0; ; ++i) {
    const read = () => page.evaluate(() => { window.flushCanvas(); return window.pagePicture.toDataURL('image/png'); });
    const before = await read();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const shot = decodePng(await page.capture());
    const after = await read();
    if (before !== after && i < 20) continue;
    const m = await measure(page);
    const k = shot.width / page.windowWidth; // device pixels a CSS pixel in the screenshot
    const [l, t, r, b] = m.canvas.map((v) => Math.round(v * k));
    const picture = decodePng(Buffer.from(after.slice(after.indexOf(',') + 1), 'base64'));
    return { k, size: [r - l, b - t], kind: m.fit.kind, ...againstBox(shot, picture, [l, t, r - l, b - t]) };
  }
}

let browser;
before(async () => { browser = await launch(engine); });
after(async () => { await browser?.close(); });

for (const program of ['reelmatik', 'cizim']) {
  for (const [what, width, height, ratio, touch, keys] of windows) {
    test(`${engine}: ${program} in a ${what} ${width}x${height} x${engine === 'webkit' && !Number.isInteger(ratio) ? 1 : ratio}`, { timeout: 60_000 }, async (t) => {
      // WebKitGTK takes a whole pixel ratio only (GTK's scale): 1.5 is 1 there.
      const r = engine === 'webkit' && !Number.isInteger(ratio) ? 1 : ratio;
      const page = await open(browser, join(pages, `${program}.html`), { width, height, ratio: r, touch });
      try {
        // Something drawn to look at: the game's title, cizim's screen.
        await until(page, (s) => (s.cols === 40 ? text(s, 17, 10, 1) === 'S' : s.rows === 50 && text(s, 79, 48, 1) === '█'), 'a screen drawn', 10_000);
        const m = await measure(page);
        assert.deepEqual(m.window, [width, height]);
        if (page.inFrame) t.diagnostic(`${engine}'s window is never that small: the page is in an iframe of ${width}x${height}`);
        assert.equal(m.ratio, r);
        expectFit(m, program === 'reelmatik' ? keys : 'none');
        const c = await canvasAgainstModel(page);
        assert.deepEqual(c.wrong, []);
        // As shown, within a rounding of the box-filtered picture: no row or column of a letter
        // dropped or blurred. (A browser's own scaling without smoothing is 20 to 40 off at the edges.)
        const seen = await shownAgainstBox(page);
        t.diagnostic(`against the box-filtered picture: ${JSON.stringify(seen)}`);
        assert.ok(seen.mean <= 0.5 && seen.edges <= 2, `the screen as shown, against the box-filtered picture: ${JSON.stringify(seen)}`);
      } finally {
        await page.close();
      }
    });
  }
}

// A zoom to 150 % (or a move to another screen) changes the pixel ratio: the layout follows.
test(`${engine}: the layout follows the device pixel ratio`, { timeout: 60_000 }, async (t) => {
  const page = await open(browser, join(pages, 'reelmatik.html'), { width: 1280, height: 800 });
  try {
    if (!page.resize) { t.skip(`${engine} emulates no change of the pixel ratio`); return; }
    assert.equal((await measure(page)).fit.ratio, 1);
    await page.resize(853, 533, 1.5);
    await waitFor(page, () => window.pageState.fit.ratio === 1.5, 'the layout at 1.5');
    expectFit(await measure(page), 'none');
  } finally {
    await page.close();
  }
});

// The page takes the keys the program reads and leaves the browser its own:
// reload, full screen, developer tools, focus, and every chord.
const browserKeys = [['F5'], ['F11'], ['F12'], ['Tab'], ['F1'], ['r', { ctrlKey: true }], ['ArrowLeft', { altKey: true }],
  ['c', { metaKey: true }], ['+', { ctrlKey: true }]];
const gameKeys = [['ArrowDown'], ['ArrowUp'], ['Enter'], ['x'], [' '], ['Escape']];
for (const [program, taken] of [['reelmatik', gameKeys], ['cizim', []]]) {
  test(`${engine}: ${program} takes ${taken.length ? 'the keys the game reads' : 'no keys'} and leaves the browser its own`, { timeout: 60_000 }, async () => {
    const page = await open(browser, join(pages, `${program}.html`), { width: 1024, height: 768 });
    try {
      const prevented = await page.evaluate((keys) => keys.map(([key, mods]) => {
        const e = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...mods });
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      }), [...browserKeys, ...gameKeys]);
      const expected = [...browserKeys.map(() => false), ...gameKeys.map(([k]) => taken.some(([t]) => t === k))];
      assert.deepEqual(prevented, expected, JSON.stringify([...browserKeys, ...gameKeys]));
    } finally {
      await page.close();
    }
  });
}

// The page's own: its icon inline (an image the browser can draw), its
// title and description in Turkish, its language.
for (const [program, title] of [['reelmatik', 'reelmatik: klavyeyle oynanan slot makinesi'], ['cizim', 'cizim: fareyle resim çizme programı']]) {
  test(`${engine}: ${program}'s icon, title and description`, { timeout: 60_000 }, async () => {
    const page = await open(browser, join(pages, `${program}.html`), { width: 1024, height: 768 });
    try {
      await waitFor(page, () => document.querySelector('link[rel=icon]').href.startsWith('data:image/svg+xml,'), 'the icon');
      const got = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=icon]');
        const img = new Image();
        img.src = link.href;
        await img.decode();
        return [link.href.slice(0, 19), img.naturalWidth > 0 && img.naturalWidth === img.naturalHeight, document.title, document.documentElement.lang,
          document.querySelector('link[rel=manifest]') === null, document.querySelector('meta[name=description]').content];
      });
      // Opened from disk, the page is its one file: no manifest to fetch, no service worker.
      assert.deepEqual(got.slice(0, 5), ['data:image/svg+xml,', true, title, 'tr', true]);
      assert.ok(got[5].startsWith(`${program}, PC metin ekranının`), got[5]);
    } finally {
      await page.close();
    }
  });
}

// The index: its icon inline (the game's, an image the browser can draw), and
// where the touch keys stand: below the screen upright, beside it on its side.
test(`${engine}: the index's icon and words`, { timeout: 60_000 }, async () => {
  const page = await browser.open(pathToFileURL(resolve(join(pages, 'index.html'))).href, { width: 1024, height: 768, ratio: 1, touch: false });
  try {
    const got = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=icon]');
      const img = new Image();
      img.src = link.href;
      await img.decode();
      return [link.href.slice(0, 19), img.naturalWidth > 0 && img.naturalWidth === img.naturalHeight, document.body.textContent];
    });
    assert.deepEqual(got.slice(0, 2), ['data:image/svg+xml,', true]);
    assert.ok(/dik tutulunca ekranın altında, yan çevrilince yanında/.test(got[2]), got[2]);
    assert.ok(!/ekranın yanındaki üç tuşla/.test(got[2]));
  } finally {
    await page.close();
  }
});
