// SPDX-License-Identifier: GPL-2.0-or-later
// The pages put on a web server (one of the test's own, on localhost) in
// Chromium: each names its web app manifest, read back through the
// DevTools protocol; the service worker keeps both pages, so that with the
// server gone they open and play again; a new build (new pages, a new
// worker) replaces the old cache. Only Chromium's protocol reads a manifest.
//
//   node offline.test.mjs PAGES_DIR [chromium]
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { test } from 'node:test';
import { launch, open, until, waitFor } from './browser.mjs';
import { text } from './screen.mjs';

const pages = process.argv[2] ?? '../../build/web/pages';
const engine = process.argv[3] ?? process.env.BROWSER_ENGINE ?? 'chromium';
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.svg': 'image/svg+xml' };

// A static server of `dir` on a port of its own, which can be stopped and started again on the same port.
async function server(dir) {
  const s = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    try {
      const body = readFileSync(join(dir, name.replace(/\.\.+/g, '')));
      res.writeHead(200, { 'content-type': types[extname(name)] ?? 'application/octet-stream', 'cache-control': 'no-cache' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
  const port = s.address().port;
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => new Promise((ok) => { s.close(ok); s.closeAllConnections(); }),
    start: () => new Promise((ok) => s.listen(port, '127.0.0.1', ok)),
  };
}

const cacheNames = (page) => page.evaluate(() => caches.keys());
const playScreen = (s) => s.cols === 80 && text(s, 52, 8, 24) === '->        ÇIKIŞ       <-';
const drawingScreen = (s) => s.rows === 50 && text(s, 79, 48, 1) === '█';

test(`${engine}: installable, offline, and a new build's cache`, { timeout: 120_000 }, async (t) => {
  if (engine !== 'chromium') { t.skip(`${engine}'s protocol reads no manifest`); return; }
  const dir = mkdtempSync(join(tmpdir(), 'reelmatik-pages-'));
  cpSync(pages, dir, { recursive: true });
  const web = await server(dir);
  const browser = await launch(engine);
  try {
    const build = readFileSync(join(dir, 'sw.js'), 'utf8').match(/family \+ '([0-9a-f]+)'/)[1];
    let page = await open(browser, web.url + 'reelmatik.html', { width: 1024, height: 768 });
    await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the service worker in charge', 15_000);
    await waitFor(page, async () => (await caches.keys()).length === 1 && (await (await caches.open((await caches.keys())[0])).keys()).length === 9, 'the cache filled', 15_000);
    assert.deepEqual(await cacheNames(page), [`reelmatik-cizim-${build}`]);

    // Each game's manifest, as the browser reads it.
    const cdp = await page.cdp();
    for (const [program, orientation, name] of [['reelmatik', 'landscape', 'slot makinesi'], ['cizim', undefined, 'resim çizme']]) {
      await page.goto(web.url + program + '.html');
      await waitFor(page, () => document.querySelector('link[rel=manifest]') !== null, 'the manifest link', 10_000);
      const got = await cdp.send('Page.getAppManifest');
      assert.equal(got.url, `${web.url}${program}.webmanifest`);
      assert.deepEqual(got.errors, []);
      const m = JSON.parse(got.data);
      assert.deepEqual([m.id, m.start_url, m.scope, m.display, m.orientation, m.lang], [`./${program}.html`, `./${program}.html`, `./${program}.html`, 'standalone', orientation, 'tr']);
      assert.ok(m.name.includes(name) && m.short_name === program, m.name);
      assert.equal((await cdp.send('Page.getAppId')).appId, `${web.url}${program}.html`);
      // Installable as the browser judges it: manifest, icons, service worker.
      assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
      // The icon is the program's own screen, drawn by the pixel renderer.
      const icon = m.icons.find((i) => i.type === 'image/png');
      assert.equal(icon.sizes, '256x256');
      const seen = await page.evaluate(async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data, colours = new Set();
        for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
        return [c.width, c.height, colours.size];
      }, icon.src);
      assert.ok(seen[0] === 256 && seen[1] === 256 && seen[2] > 2, `the icon: ${seen}`);
    }
    await page.close();

    // The network gone: both pages open from the cache and play.
    await web.stop();
    page = await open(browser, web.url + 'reelmatik.html', { width: 1024, height: 768 });
    await until(page, playScreen, 'the play screen offline', 15_000);
    await page.key('ArrowDown');
    await page.key('Enter');
    await until(page, (s) => text(s, 30, 16, 4) !== '    ', 'a spin offline', 15_000);
    await page.close();
    page = await open(browser, web.url + 'cizim.html', { width: 1024, height: 768 });
    await until(page, drawingScreen, 'the drawing screen offline');
    await page.close();

    // A new build on the server: its worker fills a cache of its own, and the old one goes.
    const next = 'feedfacefeedface';
    writeFileSync(join(dir, 'sw.js'), readFileSync(join(dir, 'sw.js'), 'utf8').replace(build, next));
    writeFileSync(join(dir, 'reelmatik.html'), readFileSync(join(dir, 'reelmatik.html'), 'utf8').replace('<title>', '<title>yeni: '));
    await web.start();
    page = await open(browser, web.url + 'reelmatik.html', { width: 1024, height: 768 });
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await waitFor(page, async (next) => JSON.stringify(await caches.keys()) === JSON.stringify([`reelmatik-cizim-${next}`]), 'only the new cache', 15_000, next);
    await web.stop();
    await page.reload();
    await waitFor(page, () => document.title.startsWith('yeni: '), 'the new page, offline', 15_000);
    await until(page, playScreen, 'the new page playing', 15_000);
    await page.close();
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    await web.stop().catch(() => {});
    rmSync(dir, { recursive: true, force: true });
  }
});
