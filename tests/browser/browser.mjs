// SPDX-License-Identifier: GPL-2.0-or-later
// The pages in three real browser engines, behind one small interface the
// tests use: launch, open, screen, until, pixelAt, and on an open page
// evaluate, key, mouse, tap, finger, screenshot, close. No browser is
// downloaded; each is Debian's.
//   chromium: Debian's chromium, headless, puppeteer-core over CDP (CHROMIUM names another);
//   firefox:  Debian's firefox-esr, headless, puppeteer-core over WebDriver BiDi (FIREFOX names another);
//   webkit:   WebKitGTK's MiniBrowser through webkit2gtk-driver's WebKitWebDriver, on an Xvfb
//             display of its own, driven by plain WebDriver requests (MINIBROWSER names another);
//             a whole pixel ratio only (GDK_SCALE), any other is 1.
// The engine is launch()'s argument, else BROWSER_ENGINE, else chromium.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

export const engines = ['chromium', 'firefox', 'webkit'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function onPath(names, variable, install) {
  if (process.env[variable]) return process.env[variable];
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  throw new Error(`no ${names[0]} on PATH (${install}, or set ${variable})`);
}

function miniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  for (const lib of ['/usr/lib', '/usr/libexec']) {
    if (!existsSync(lib)) continue;
    for (const dir of ['', ...readdirSync(lib)]) {
      const path = join(lib, dir, 'webkit2gtk-4.1', 'MiniBrowser');
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no MiniBrowser in /usr/lib/*/webkit2gtk-4.1 (apt-get install webkit2gtk-driver, or set MINIBROWSER)');
}

// --- chromium and firefox: puppeteer-core -------------------------------------

async function launchPuppeteer(engine) {
  const profile = mkdtempSync(join(tmpdir(), `reelmatik-${engine}-`));
  let browser;
  if (engine === 'chromium') {
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) args.push('--no-sandbox'); // chromium refuses root's sandbox
    browser = await puppeteer.launch({
      executablePath: onPath(['chromium', 'chromium-browser', 'google-chrome'], 'CHROMIUM', 'apt-get install chromium'),
      headless: true, args, pipe: true,
    });
  } else {
    browser = await puppeteer.launch({
      browser: 'firefox', headless: true, userDataDir: profile,
      executablePath: onPath(['firefox-esr', 'firefox'], 'FIREFOX', 'apt-get install firefox-esr'),
    });
  }
  return {
    engine,
    async open(url, o) {
      const page = await browser.newPage();
      await page.setViewport({ width: o.width, height: o.height, deviceScaleFactor: o.ratio,
        hasTouch: o.touch && engine === 'chromium' });
      const errors = [];
      let cdp = null;
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(url);
      return {
        engine, errors, windowWidth: o.width,
        evaluate: (fn, ...args) => page.evaluate(fn, ...args),
        goto: (u) => page.goto(u),
        // The window given the focus again (by the browser, as a click on it does).
        front: () => page.bringToFront(),
        reload: () => page.reload(),
        key: (k) => page.keyboard.press(k),
        mouse: {
          move: (x, y, steps = 1) => page.mouse.move(x, y, { steps }),
          down: () => page.mouse.down(),
          up: () => page.mouse.up(),
        },
        // Chromium taps as a finger; Firefox's BiDi gives no touch, so a click.
        tap: (selector) => (engine === 'chromium' ? page.tap(selector) : page.click(selector)),
        finger: engine !== 'chromium' ? null : {
          start: (x, y) => page.touchscreen.touchStart(x, y),
          move: (x, y) => page.touchscreen.touchMove(x, y),
          end: () => page.touchscreen.touchEnd(),
        },
        // Several fingers at once (Chromium's touch emulation): `type` is touchStart, touchMove or
        // touchEnd, `points` every finger still on the screen, [x, y, id] in CSS pixels.
        touches: engine !== 'chromium' ? null : async (type, points) => {
          cdp ??= await page.createCDPSession();
          await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y, id]) => ({ x, y, id })) });
        },
        // The DevTools protocol itself, for what puppeteer does not wrap.
        cdp: engine !== 'chromium' ? null : async () => (cdp ??= await page.createCDPSession()),
        // The accessibility tree's text, where the engine's protocol gives it.
        accessibleText: engine !== 'chromium' ? null : async () => {
          const lines = [];
          const walk = (n) => { if (n.name) lines.push(n.name); for (const c of n.children ?? []) walk(c); };
          walk(await page.accessibility.snapshot({ interestingOnly: false }));
          return lines;
        },
        // Chromium's own count of its main thread's time in tasks, and the time, in seconds.
        mainThread: engine !== 'chromium' ? null : async () => { const m = await page.metrics(); return [m.TaskDuration, m.Timestamp]; },
        screenshot: (path) => page.screenshot({ path }),
        capture: async () => Buffer.from(await page.screenshot({ type: 'png' })),
        // A new size and pixel ratio, as a zoom or another screen gives.
        resize: (w, h, ratio) => page.setViewport({ width: w, height: h, deviceScaleFactor: ratio, hasTouch: o.touch && engine === 'chromium' }),
        close: () => page.close(),
      };
    },
    async close() { await browser.close(); rmSync(profile, { recursive: true, force: true }); },
  };
}

// --- webkit: WebKitWebDriver, plain WebDriver over fetch --------------------------

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.on('error', fail);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
  });
}

// An X display of its own: Xvfb picks a free number and writes it to a pipe.
function startXvfb() {
  return new Promise((ok, fail) => {
    const x = spawn(onPath(['Xvfb'], 'XVFB', 'apt-get install xvfb'),
      ['-displayfd', '3', '-screen', '0', '2800x2800x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    x.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) ok({ process: x, display: `:${text.trim()}` }); });
    x.on('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
}

const webdriverKeys = { ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014',
  Enter: '\uE007', Escape: '\uE00C', Space: ' ', Tab: '\uE004', F5: '\uE035' };

// One driver for each whole pixel ratio: GTK draws at GDK_SCALE device
// pixels a CSS pixel, which is the only ratio WebKitGTK takes from outside.
async function launchWebKit() {
  const x = await startXvfb();
  const drivers = new Map();
  const driverFor = async (scale) => {
    if (drivers.has(scale)) return drivers.get(scale);
    const port = await freePort();
    const driver = spawn(onPath(['WebKitWebDriver'], 'WEBKITWEBDRIVER', 'apt-get install webkit2gtk-driver'),
      [`--port=${port}`], { env: { ...process.env, DISPLAY: x.display, GDK_SCALE: String(scale) }, stdio: 'ignore' });
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const r = await fetch(base + path, { method, headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body) });
      const answer = await r.json();
      if (answer.value && answer.value.error) throw new Error(`${method} ${path}: ${answer.value.error}: ${answer.value.message}`);
      return answer.value;
    };
    for (let i = 0; ; ++i) {
      try { if ((await call('GET', '/status')).ready) break; } catch (e) { if (i > 100) throw e; }
      await sleep(50);
    }
    drivers.set(scale, { driver, call });
    return drivers.get(scale);
  };
  const binary = miniBrowser();
  return {
    engine: 'webkit',
    async open(url, o) {
      const { call } = await driverFor(Number.isInteger(o.ratio) ? o.ratio : 1);
      const session = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      const at = `/session/${session.sessionId}`;
      const run = async (fn, args) => call('POST', `${at}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
            .then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String(e) }));`,
        args });
      const evaluate = async (fn, ...args) => {
        const r = await run(fn, args);
        if (r.e !== undefined) throw new Error(r.e);
        return r.v;
      };
      // The window's size is its outside; the page's room is what the frame leaves.
      await call('POST', `${at}/url`, { url });
      let inner = await evaluate(() => [innerWidth, innerHeight]);
      for (let i = 0; i < 3 && (inner[0] !== o.width || inner[1] !== o.height); ++i) {
        const outer = await call('GET', `${at}/window/rect`);
        await call('POST', `${at}/window/rect`, { width: outer.width + o.width - inner[0], height: outer.height + o.height - inner[1] });
        await sleep(100);
        inner = await evaluate(() => [innerWidth, innerHeight]);
      }
      const windowWidth = inner[0]; // what a screenshot shows (the frame below at its top left)
      // MiniBrowser's window keeps a minimum width (its toolbar's): a smaller
      // room is an iframe of that size at the window's top left, and the
      // page is driven inside it.
      let inFrame = false, frameDir = null;
      if (inner[0] > o.width || inner[1] > o.height) {
        frameDir = mkdtempSync(join(tmpdir(), 'reelmatik-webkit-'));
        const wrapper = join(frameDir, 'frame.html');
        writeFileSync(wrapper, `<!doctype html><body style="margin:0;background:#444"><iframe src="${url}" style="border:0;display:block;width:${o.width}px;height:${o.height}px"></iframe></body>`);
        await call('POST', `${at}/url`, { url: pathToFileURL(wrapper).href });
        await call('POST', `${at}/frame`, { id: 0 });
        inFrame = true;
        for (let i = 0; i < 100 && !(await evaluate(() => document.readyState === 'complete' && !!document.getElementById('screen'))); ++i) await sleep(20);
        inner = await evaluate(() => [innerWidth, innerHeight]);
      }
      const pointer = (actions) => call('POST', `${at}/actions`, { actions: [{ type: 'pointer', id: 'mouse',
        parameters: { pointerType: 'mouse' }, actions }] });
      let where = [0, 0];
      const mouse = {
        async move(x, y, steps = 1) {
          const moves = [];
          for (let i = 1; i <= steps; ++i) {
            moves.push({ type: 'pointerMove', duration: 0, origin: 'viewport',
              x: Math.round(where[0] + (x - where[0]) * i / steps), y: Math.round(where[1] + (y - where[1]) * i / steps) });
          }
          where = [x, y];
          await pointer(moves);
        },
        down: () => pointer([{ type: 'pointerDown', button: 0 }]),
        up: () => pointer([{ type: 'pointerUp', button: 0 }]),
      };
      await evaluate(() => { window.pageErrors = []; addEventListener('error', (e) => window.pageErrors.push(String(e.message))); });
      const errors = [];
      return {
        engine: 'webkit', errors, evaluate, mouse, finger: null, accessibleText: null,
        size: inner, windowWidth, inFrame,
        async key(k) {
          const value = webdriverKeys[k] ?? k;
          await call('POST', `${at}/actions`, { actions: [{ type: 'key', id: 'keys',
            actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }] });
        },
        async tap(selector) {
          const r = await evaluate((s) => { const b = document.querySelector(s).getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; }, selector);
          await mouse.move(...r);
          await mouse.down();
          await mouse.up();
        },
        async screenshot(path) { writeFileSync(path, Buffer.from(await call('GET', `${at}/screenshot`), 'base64')); },
        async capture() { return Buffer.from(await call('GET', `${at}/screenshot`), 'base64'); },
        async close() {
          errors.push(...(await evaluate(() => window.pageErrors)));
          await call('DELETE', at);
          if (frameDir) rmSync(frameDir, { recursive: true, force: true });
        },
      };
    },
    async close() { for (const d of drivers.values()) d.driver.kill(); x.process.kill(); },
  };
}

// --- the interface the tests use ------------------------------------------------

export async function launch(engine = process.env.BROWSER_ENGINE ?? 'chromium') {
  if (!engines.includes(engine)) throw new Error(`unknown engine ${engine}: one of ${engines.join(', ')}`);
  return engine === 'webkit' ? launchWebKit() : launchPuppeteer(engine);
}

// Opens a page file from disk (or a page's http URL) in a window of `width` x `height` CSS pixels at
// `ratio` device pixels a CSS pixel, and waits for its first frame. With
// `touch` the page has a touch screen: in Chromium an emulated one; where the
// engine emulates none (Firefox, WebKit) the page is given a first touch, the
// event it takes to mean one, and its keys are clicked.
export async function open(browser, file, { width = 1024, height = 768, ratio = 1, touch = false } = {}) {
  const url = /^https?:/.test(file) ? file : pathToFileURL(resolve(file)).href; // or a page on a web server
  const page = await browser.open(url, { width, height, ratio, touch });
  await until(page, () => true, 'the first frame', 20000, () => page.evaluate(() => (window.pageState && window.pageState.frames > 0 ? window.screenCells() : null)));
  if (touch && browser.engine !== 'chromium') await page.evaluate(() => window.dispatchEvent(new Event('touchstart')));
  // Any error the page does not catch fails the test that opened it, a
  // promise's refusal left unhandled too: each is in page.errors, and
  // close() throws when there are any.
  await page.evaluate(() => {
    window.pageErrors ??= [];
    addEventListener('unhandledrejection', (e) => window.pageErrors.push(`unhandled: ${e.reason}`));
  });
  const close = page.close;
  page.close = async () => {
    if (browser.engine !== 'webkit') page.errors.push(...((await page.evaluate(() => window.pageErrors).catch(() => null)) ?? []));
    await close();
    if (page.errors.length > 0) throw new Error(`errors in the page: ${JSON.stringify(page.errors)}`);
  };
  return page;
}

// The screen model's cells as the page gives them.
export function screen(page) { return page.evaluate(() => window.screenCells()); }

// Waits until `test(screen)` holds, reading the model every few milliseconds.
export async function until(page, test, what, timeoutMs = 20000, read = () => screen(page)) {
  const start = Date.now();
  for (;;) {
    const s = await read();
    if (s !== null && test(s)) return s;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}:\n${s === null ? '(nothing)' : s.text.join('\n')}`);
    await sleep(20);
  }
}

// Waits until `fn(...args)` in the page gives a true value.
export async function waitFor(page, fn, what, timeoutMs = 5000, ...args) {
  const start = Date.now();
  for (;;) {
    const v = await page.evaluate(fn, ...args);
    if (v) return v;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// The canvas pixel at the centre of 1-based cell (x, y) as [r, g, b].
export function pixelAt(page, x, y) {
  return page.evaluate((x, y) => {
    window.flushCanvas();
    const { cols, rows } = window.screenCells();
    const canvas = document.getElementById('screen'), m = canvas.width / 640;
    const px = Math.floor((x - 0.5) * 640 / cols), py = Math.floor((y - 0.5) * 400 / rows);
    return Array.from(canvas.getContext('2d').getImageData(Math.floor((px + 0.5) * m), Math.floor((py + 0.5) * m), 1, 1).data.slice(0, 3));
  }, x, y);
}

// The box of an element of the page as [left, top, width, height] in CSS pixels.
export function box(page, selector) {
  return page.evaluate((s) => { const b = document.querySelector(s).getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }, selector);
}
