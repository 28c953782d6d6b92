// SPDX-License-Identifier: GPL-2.0-or-later
// Debian's chromium, headless, driven by puppeteer-core; no browser is
// downloaded. The browser is the one on PATH, or CHROMIUM names it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  throw new Error('no chromium on PATH (apt-get install chromium, or set CHROMIUM)');
}

// A fresh profile each time, removed on close.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'reelmatik-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox'); // chromium refuses root's sandbox
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// Opens a page file from disk in a window of `width` x `height` CSS pixels,
// with a touch screen when `hasTouch`.
export async function open(browser, file, width = 1024, height = 768, hasTouch = false) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, hasTouch });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.errors = errors;
  await page.goto(pathToFileURL(resolve(file)).href);
  await page.waitForFunction(() => window.pageState && window.pageState.frames > 0);
  return page;
}

// The screen model's cells as the page gives them.
export function screen(page) { return page.evaluate(() => window.screenCells()); }

// Waits until `test(screen)` holds, reading the model every few milliseconds.
export async function until(page, test, what, timeoutMs = 20000) {
  const start = Date.now();
  for (;;) {
    const s = await screen(page);
    if (test(s)) return s;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}:\n${s.text.join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The canvas pixel at the centre of 1-based cell (x, y) as [r, g, b].
export function pixelAt(page, x, y) {
  return page.evaluate((x, y) => {
    window.flushCanvas();
    const { cols, rows } = window.screenCells();
    const canvas = document.getElementById('screen');
    const px = Math.floor((x - 0.5) * 640 / cols), py = Math.floor((y - 0.5) * 400 / rows);
    return Array.from(canvas.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3));
  }, x, y);
}
