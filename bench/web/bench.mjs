#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// The browser pages' figures, in each browser engine of the tests
// (tests/browser/browser.mjs: Debian's chromium and firefox-esr, WebKitGTK's
// MiniBrowser): bytes of each page, time to the first frame, processor use
// while waiting, the opening's wall time against its waits, one drawing
// pass, the page's own scaling of the whole screen, and the time from an
// input to its frame on the canvas. Medians.
//
//   node bench/web/bench.mjs [PAGES_DIR] [--quick] [--native PASS_BENCH] [--engines chromium,firefox,webkit]
//                            [--before OTHER_PAGES_DIR]
//
// (after npm ci --prefix tests/browser). With --native, the native build of
// bench/web/pass.cpp runs between the strokes, for the ratio of a drawing
// pass in the page to one natively. With --before, the first frame of the
// pages in another folder (an earlier build) is timed too, interleaved with
// these. Prints a table an engine and writes them
// to bench/web/results.md.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { box, engines, launch, open, until } from '../../tests/browser/browser.mjs';
import { text } from '../../tests/browser/screen.mjs';

const args = process.argv.slice(2);
const quick = args.includes('--quick');
const native = args.includes('--native') ? args[args.indexOf('--native') + 1] : null;
const before = args.includes('--before') ? args[args.indexOf('--before') + 1] : null;
const chosen = args.includes('--engines') ? args[args.indexOf('--engines') + 1].split(',') : engines;
const pages = args.find((a, i) => !a.startsWith('--') && !['--native', '--engines', '--before'].includes(args[i - 1])) ?? 'build/web/pages';
const runs = quick ? 3 : 11;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const playScreen = (s) => s.cols === 80 && text(s, 18, 7, 1) === '-' && text(s, 1, 1, 1) === '╔';
const drawingScreen = (s) => s.rows === 50 && text(s, 79, 48, 1) === '█';

function bytes(name) {
  const page = readFileSync(join(pages, `${name}.html`));
  return { plain: page.length, gzip: gzipSync(page, { level: 9 }).length };
}

// Milliseconds from navigation start to the first frame drawn on the canvas.
async function firstFrame(browser, name, dir = pages) {
  const page = await open(browser, join(dir, `${name}.html`));
  const ms = await page.evaluate(() => window.pageState.firstFrameMs);
  await page.close();
  return ms;
}

// The processor time, in nanoseconds, of every thread of every process this
// one started and theirs (the browser, its content processes; for WebKit
// also its driver and the Xvfb it draws on), from the kernel's schedstat.
function treeNs() {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^[0-9]+$/.test(d))) {
    try { parent.set(pid, readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]); } catch { /* gone */ }
  }
  const mine = new Set([String(process.pid)]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parent) if (!mine.has(pid) && mine.has(ppid)) { mine.add(pid); grew = true; }
  }
  mine.delete(String(process.pid));
  let ns = 0;
  for (const pid of mine) {
    try {
      for (const t of readdirSync(`/proc/${pid}/task`)) ns += Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
    } catch { /* gone */ }
  }
  return ns;
}

// The page's share of one core over `ms`: where the engine counts it
// (Chromium), the time its main thread spent in tasks over the wall time;
// in every engine, the browser's processes' time over the wall time.
async function processor(page, ms) {
  const before = page.mainThread ? await page.mainThread() : null, ns = treeNs(), t = performance.now();
  await sleep(ms);
  const after = page.mainThread ? await page.mainThread() : null;
  const all = (treeNs() - ns) / 1e6 / (performance.now() - t) * 100;
  return { main: before ? (after[0] - before[0]) / (after[1] - before[1]) * 100 : null, all };
}

// The opening: from the first frame to the first 80-column frame.
async function opening(browser) {
  const page = await open(browser, join(pages, 'reelmatik.html'));
  await until(page, playScreen, 'the play screen', 15_000);
  const shapes = await page.evaluate(() => window.pageState.shapes);
  await page.close();
  const first = shapes[0], play = shapes.find((s) => s.cols === 80);
  return play.ms - first.ms;
}

async function menuWait(browser, ms) {
  const page = await open(browser, join(pages, 'reelmatik.html'));
  await until(page, playScreen, 'the play screen', 15_000);
  await sleep(1000);
  const share = await processor(page, ms);
  await page.close();
  return share;
}

// The same count with an empty page: what the browser itself costs.
async function blankWait(browser, ms) {
  const page = await browser.open('about:blank', { width: 1024, height: 768, ratio: 1, touch: false });
  await sleep(1000);
  const share = await processor(page, ms);
  await page.close();
  return share;
}

async function drawingPage(browser) {
  const page = await open(browser, join(pages, 'cizim.html'));
  await until(page, drawingScreen, 'the drawing screen');
  const b = await box(page, '#screen'), r = [b[0], b[1], b[2] / 80, b[3] / 50];
  page.cell = (x, y) => [r[0] + (x - 0.5) * r[2], r[1] + (y - 0.5) * r[3]];
  return page;
}

async function drawingWait(browser, ms) {
  const page = await drawingPage(browser);
  await page.mouse.move(...page.cell(40, 30));
  await sleep(1000);
  const share = await processor(page, ms);
  await page.close();
  return share;
}

// A press on a fresh canvas cell, each: from the press reaching the page to
// the frame that shows its stamp.
async function pressToStamp(browser, presses) {
  const page = await drawingPage(browser);
  const times = [];
  for (let i = 0; i < presses; ++i) {
    const x = 14 + (i % 60), y = 10 + Math.floor(i / 60) % 38;
    await page.mouse.move(...page.cell(x, y));
    await sleep(30);
    await page.evaluate(() => { window.pageState.inputToFrameMs.length = 0; });
    await page.mouse.down();
    await until(page, (s) => s.attr[y - 1][x - 1] === 0x00, 'the stamp');
    times.push(await page.evaluate(() => window.pageState.inputToFrameMs[0]));
    await page.mouse.up();
    await sleep(30);
  }
  await page.close();
  return times;
}

// One pass of cizim's drawing loop in the page: a stroke through fresh
// canvas cells with the real pointer; the time the program ran (its waits
// left out) over its passes (its position reads).
async function drawingPass(browser, stamps) {
  const page = await drawingPage(browser);
  await page.mouse.move(...page.cell(13, 9));
  await page.mouse.down();
  await sleep(100);
  const figures = () => page.evaluate(() => [_web_busy_ms(), _web_position_reads()]);
  const before = await figures();
  for (let i = 1; i < stamps; ++i) await page.mouse.move(...page.cell(13 + i % 67, 9 + Math.floor(i / 67) % 40));
  const after = await figures();
  await page.mouse.up();
  await page.close();
  return (after[0] - before[0]) / (after[1] - before[1]) * 1000;
}

// The screen scaled by the page itself (its box filter) at a phone on its
// side, 3 device pixels a CSS pixel: the repaint after a resize (the filter's
// weights made again, every device pixel drawn), in milliseconds.
async function scaledRepaint(browser) {
  const page = await open(browser, join(pages, 'cizim.html'), { width: 844, height: 390, ratio: 3 });
  await until(page, drawingScreen, 'the drawing screen');
  const got = await page.evaluate((runs) => {
    const c = document.getElementById('screen'), ms = [];
    for (let i = 0; i < runs; ++i) {
      c.width = 1; // no longer the room's size: the next layout scales the whole screen again
      const t = performance.now();
      window.dispatchEvent(new Event('resize'));
      ms.push(performance.now() - t);
    }
    return { ms, size: [c.width, c.height], kind: window.pageState.fit.kind };
  }, runs);
  await page.close();
  return got;
}

// The native pass, in microseconds, from pass_bench's lines: with the
// terminal host's way (the native build as it runs) and with the page's.
function nativePass(binary) {
  const lines = execFileSync(binary, ['2000'], { encoding: 'utf8' });
  const us = (host) => Number(new RegExp(`${host} host: ([0-9.]+) us`).exec(lines)[1]);
  return { terminal: us('terminal'), page: us('page') };
}

const version = (engine) => {
  const command = { chromium: 'chromium --version', firefox: 'firefox-esr --version', webkit: "dpkg-query -W -f='WebKitGTK ${Version}' libwebkit2gtk-4.1-0" }[engine];
  return execFileSync('sh', ['-c', `${command} 2>/dev/null || true`], { encoding: 'utf8' }).trim();
};

async function figures(engine) {
  const browser = await launch(engine);
  const rows = [];
  try {
    for (const name of ['reelmatik', 'cizim']) {
      const b = bytes(name);
      rows.push([`bytes, ${name}.html, plain / gzip`, '<= 400 KB / <= 150 KB', `${(b.plain / 1024).toFixed(1)} KB / ${(b.gzip / 1024).toFixed(1)} KB`, b.plain <= 400 * 1024 && b.gzip <= 150 * 1024]);
    }
    for (const name of ['reelmatik', 'cizim']) {
      const ms = [], earlier = [];
      for (let i = 0; i < runs; ++i) {
        ms.push(await firstFrame(browser, name));
        if (before) earlier.push(await firstFrame(browser, name, before));
      }
      const m = median(ms);
      rows.push([`first frame, ${name}.html, from navigation start (median of ${runs})`, '<= 250 ms', `${m.toFixed(1)} ms`, m <= 250]);
      if (before) rows.push([`the same, the pages of --before, interleaved`, '', `${median(earlier).toFixed(1)} ms`, true]);
    }
    const window_ms = quick ? 2000 : 5000;
    const waits = [['processor with an empty page (about:blank), for comparison', blankWait],
      ['processor while the game menu waits', menuWait], ['processor while cizim waits, no button held', drawingWait]];
    for (const [what, f] of waits) {
      const shares = [];
      for (let i = 0; i < 3; ++i) shares.push(await f(browser, window_ms));
      if (shares[0].main !== null) {
        const m = median(shares.map((s) => s.main));
        rows.push([`${what}: the page's main thread (median of 3, ${window_ms / 1000} s each)`, f === blankWait ? 'see the note' : '<= 1 %', `${m.toFixed(2)} %`, m <= 1]);
      }
      const all = median(shares.map((s) => s.all));
      rows.push([`${what}: all the browser's processes (median of 3, ${window_ms / 1000} s each)`, 'see the note', `${all.toFixed(2)} %`, true]);
    }
    const openings = [];
    for (let i = 0; i < 3; ++i) openings.push(await opening(browser));
    const wall = median(openings), over = (wall - 6719) / 6719 * 100;
    rows.push(['opening, wall time against its 6,719 ms of waits (median of 3)', 'within 1 %', `${wall.toFixed(0)} ms, ${over >= 0 ? '+' : ''}${over.toFixed(2)} %`, Math.abs(over) <= 1]);
    const passes = [], natives = [];
    for (let i = 0; i < 5; ++i) {
      passes.push(await drawingPass(browser, quick ? 300 : 2000));
      if (native) natives.push(nativePass(native));
    }
    const page_us = median(passes);
    if (native) {
      const terminal = median(natives.map((n) => n.terminal)), same = median(natives.map((n) => n.page));
      rows.push([`one pass of cizim's drawing loop, painting: in the page / the native build, its terminal host's way (median of 5 each, interleaved)`, '<= 1.5x', `${page_us.toFixed(1)} / ${terminal.toFixed(1)} us = ${(page_us / terminal).toFixed(2)}x`, page_us / terminal <= 1.5]);
      rows.push([`the same pass natively with the page's host (pixels, the input flag): the WebAssembly's own cost`, 'see the note', `${page_us.toFixed(1)} / ${same.toFixed(1)} us = ${(page_us / same).toFixed(2)}x`, true]);
    } else {
      rows.push([`one pass of cizim's drawing loop in the page, painting (median of 5 strokes)`, 'see --native', `${page_us.toFixed(1)} us`, true]);
    }
    const scaled = await scaledRepaint(browser);
    rows.push([`the whole screen scaled by the page, ${scaled.size.join('x')} device pixels (${scaled.kind}): a resize's repaint (median of ${runs})`, 'see the note', `${median(scaled.ms).toFixed(1)} ms`, true]);
    const presses = await pressToStamp(browser, quick ? 30 : 200);
    rows.push([`press on a fresh canvas cell to its frame on the canvas, median / 99th percentile (${presses.length} presses)`, 'see the note', `${median(presses).toFixed(2)} / ${[...presses].sort((a, b) => a - b)[Math.floor(presses.length * 0.99)].toFixed(2)} ms`, true]);
  } finally {
    await browser.close();
  }
  return ['| Figure | Target | Measured | Met |', '|---|---|---|---|',
    ...rows.map(([f, t, m, ok]) => `| ${f} | ${t} | ${m} | ${ok ? 'yes' : 'no'} |`)].join('\n');
}

const parts = [];
for (const engine of chosen) parts.push(`## ${engine}: ${version(engine)}\n\n${await figures(engine)}\n`);
const out = `# Browser figures\n\n\`node bench/web/bench.mjs ${args.join(' ')}\`: headless (WebKitGTK's MiniBrowser under Xvfb), ${cpus().length}-processor ${cpus()[0].model.trim()}.\n\n${parts.join('\n')}`;
console.log(out);
if (!quick) writeFileSync(new URL('./results.md', import.meta.url), out);
