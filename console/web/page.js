// SPDX-License-Identifier: GPL-2.0-or-later
// The page's side of the browser host (console/web/host.cpp). It only shows
// the pictures the program draws and passes the user's keys and pointer in,
// as the bytes a terminal would send; everything else is the program's own
// native code.
(function () {
  const canvas = document.getElementById('screen');
  // The VGA's picture, in pixels: the shell's canvas is made at its size
  // (picture_width and picture_height of console/screen.hpp).
  const W = canvas.width, H = canvas.height;
  const context = canvas.getContext('2d', { alpha: false });
  const encoder = new TextEncoder();
  let input = [];      // bytes the program has not read yet
  let wake = null;     // ends the program's current wait early
  let shape = { cols: 80, rows: 25 };
  let ended = false;
  // What the page has shown, for its tests and benchmarks: the time of the
  // first frame and of each change of the screen's shape (milliseconds from
  // navigation start), and the time from each input to the next frame.
  const state = window.pageState = { firstFrameMs: 0, frames: 0, ended: false, shapes: [], inputToFrameMs: [] };
  let inputAt = -1;

  // --- pictures ---------------------------------------------------------
  // The picture lives in the module's memory (which never grows, so one view
  // serves for good). The areas that changed are gathered and copied once an
  // animation frame, however many frames the program drew, into the 640x400
  // picture and from it onto the screen's canvas as the layout holds it:
  //   sharp:  the canvas is the picture; the browser enlarges it by a whole
  //           multiple without blending (or, zoomed in, by any factor);
  //   scaled: the canvas has the room's device pixels, each the mean of the
  //           PC pixels it covers (by the share of it each covers): a PC
  //           pixel keeps its colour but for one blended device pixel at an
  //           edge, and under one device pixel a PC pixel none is lost.
  // The page scales, not the browser's display of the canvas: an engine
  // that shows a scaled canvas without smoothing (WebKitGTK) drops rows and
  // columns of the letters, and one that smooths blurs them.
  const picture = document.createElement('canvas');
  picture.width = W; picture.height = H;
  const pictureContext = picture.getContext('2d', { alpha: false });
  let image = null, dirty = null, queued = false;
  let scaled = null; // the box filter's weights and output, while 'scaled'
  function paintScreen(x0, y0, x1, y1) {
    if (image === null) return;
    if (scaled !== null) { boxPaint(x0, y0, x1, y1); return; }
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
  }
  // For each of `to` output pixels along an axis of `from` PC pixels: the PC
  // pixels it covers and how much of it each covers (pairs index, weight).
  function coverage(from, to) {
    const out = [], step = from / to;
    for (let i = 0; i < to; ++i) {
      const a = i * step, b = (i + 1) * step, spans = [];
      for (let p = Math.floor(a); p < b - 1e-9 && p < from; ++p) spans.push(p, (Math.min(b, p + 1) - Math.max(a, p)) / step);
      out.push(spans);
    }
    return out;
  }
  // Most output pixels cover PC pixels of one colour (inside a letter's
  // stroke, between the letters): those are copied, the rest blended.
  function boxPaint(x0, y0, x1, y1) {
    const b = scaled, src = image.data, out = b.out.data, out32 = b.out32;
    const src32 = new Uint32Array(src.buffer, src.byteOffset, W * H);
    const i0 = Math.floor(x0 * b.dw / W), i1 = Math.min(b.dw, Math.ceil(x1 * b.dw / W));
    const j0 = Math.floor(y0 * b.dh / H), j1 = Math.min(b.dh, Math.ceil(y1 * b.dh / H));
    for (let j = j0; j < j1; ++j) {
      const ys = b.rows[j];
      for (let i = i0; i < i1; ++i) {
        const xs = b.cols[i], first = src32[ys[0] * W + xs[0]];
        let one = true;
        for (let v = 0; one && v < ys.length; v += 2)
          for (let u = 0; one && u < xs.length; u += 2) one = src32[ys[v] * W + xs[u]] === first;
        if (one) { out32[j * b.dw + i] = first; continue; }
        let r = 0, g = 0, bl = 0;
        for (let v = 0; v < ys.length; v += 2) {
          const line = ys[v] * W, wy = ys[v + 1];
          for (let u = 0; u < xs.length; u += 2) {
            const k = 4 * (line + xs[u]), w = wy * xs[u + 1];
            r += w * src[k]; g += w * src[k + 1]; bl += w * src[k + 2];
          }
        }
        const o = 4 * (j * b.dw + i);
        out[o] = r; out[o + 1] = g; out[o + 2] = bl; out[o + 3] = 255;
      }
    }
    context.putImageData(b.out, 0, 0, i0, j0, i1 - i0, j1 - j0);
  }
  function blit() {
    queued = false;
    if (dirty === null) return;
    const d = dirty; // (emscripten 3.1.6's minifier mangles destructuring)
    dirty = null;
    pictureContext.putImageData(image, 0, 0, d[0], d[1], d[2] - d[0], d[3] - d[1]);
    paintScreen(d[0], d[1], d[2], d[3]);
    if (state.frames > 0 && state.firstFrameMs === 0) {
      state.firstFrameMs = performance.now();
      setTimeout(showIcon, 0);
    }
  }
  // The icon (a piece of the program's screen, as SVG) takes the browser a
  // few tens of milliseconds to draw: it is shown after the first frame.
  function showIcon() {
    const link = document.querySelector('link[rel=icon]');
    if (link && link.dataset.icon) link.href = link.dataset.icon;
  }
  window.flushCanvas = blit; // for tests that read the canvas back
  Module.webShow = function (pixels, cols, rows, x0, y0, x1, y1) {
    if (image === null) image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, W * H * 4), W, H);
    if (x1 > x0) {
      dirty = dirty === null ? [x0, y0, x1, y1]
        : [Math.min(dirty[0], x0), Math.min(dirty[1], y0), Math.max(dirty[2], x1), Math.max(dirty[3], y1)];
      if (!queued) { queued = true; requestAnimationFrame(blit); }
    }
    const now = performance.now();
    state.frames++;
    if (cols !== shape.cols || rows !== shape.rows || state.frames === 1) state.shapes.push({ ms: now, cols: cols, rows: rows });
    if (inputAt >= 0 && state.inputToFrameMs.length < 10000) state.inputToFrameMs.push(now - inputAt);
    inputAt = -1;
    shape = { cols: cols, rows: rows };
    watchText();
  };

  // --- layout ---------------------------------------------------------------
  // The screen fills the room the window leaves (less the line below it and,
  // on a touch screen, the game's keys, below the screen or beside it,
  // whichever leaves the larger screen), keeping the picture's shape. Where
  // a whole multiple of device pixels per PC pixel fills at least 85 % of
  // that, the picture is shown sharp at that multiple; else the page scales
  // it to the room's device pixels (above). Under one device pixel a PC
  // pixel the page says the window is small.
  // Positions are whole device pixels, so the picture does not straddle them.
  // Zoomed in (two fingers, cizim on a touch screen), the screen's box keeps
  // its place and shows part of the picture, enlarged without blending.
  const view = document.getElementById('view');
  const below = document.getElementById('below');
  const small = document.getElementById('small');
  const touchKeys = document.getElementById('touch-keys');
  const gap = 8, maxZoom = 8;
  const fitted = state.fit = { scale: 0, sharp: false, kind: 'sharp', keys: 'none', ratio: 1, small: false, zoom: 1 };
  const zoom = { z: 1, ox: 0, oy: 0 }; // the factor, and the picture's offset in the box (CSS pixels, zoomed)
  let wholeScreen = null; // the button back to the whole screen (below)
  // Layout places boxes in 64ths of a CSS pixel: a box whose edge falls
  // between two device pixels is resampled by the browser, and a row or
  // column of it lost. So sizes and places are whole device pixels that
  // are also whole 64ths: the nearest such at or below `device`.
  function exact(device, ratio) {
    for (let d = Math.floor(device + 1e-6), tries = 0; d >= 0 && tries < 256; --d, ++tries) {
      const u = d * 64 / ratio;
      if (Math.abs(u - Math.round(u)) < 1e-6) return d;
    }
    return Math.max(0, Math.floor(device + 1e-6));
  }
  // The largest such size of the picture's shape at or below `width` device pixels.
  function exactSize(width, ratio) {
    for (let d = Math.floor(width + 1e-6), tries = 0; d > 1 && tries < 256; --d, ++tries) {
      const h = Math.round(d * H / W);
      if (exact(d, ratio) === d && exact(h, ratio) === h) return [d, h];
    }
    return [Math.max(1, Math.floor(width + 1e-6)), Math.max(1, Math.floor(width * H / W + 1e-6))];
  }
  function toDevice(css, ratio) { return exact(Math.round(css * ratio), ratio) / ratio; }
  function clamp(v, lo, hi) { return Math.min(Math.max(v, lo), hi); }
  function rooms(vw, vh, line) {
    if (getComputedStyle(touchKeys).display === 'none') return [{ w: vw, h: vh - line, keys: 'none', kw: 0, kh: 0 }];
    const out = [];
    for (const place of ['below', 'beside']) {
      touchKeys.classList.toggle('beside', place === 'beside');
      const kw = touchKeys.offsetWidth, kh = touchKeys.offsetHeight;
      out.push(place === 'below' ? { w: vw, h: vh - line - kh - gap, keys: place, kw: kw, kh: kh }
        : { w: vw - kw - 2 * gap, h: vh - line, keys: place, kw: kw, kh: kh });
    }
    return out;
  }
  // The largest screen the window leaves room for, with the line below it as it stands.
  function bestRoom(vw, vh, ratio) {
    const line = Math.ceil(below.getBoundingClientRect().height - 1e-6);
    let room = null, best = -1;
    for (const r of rooms(vw, vh, line)) {
      const s = Math.max(0, Math.min(r.w * ratio / W, r.h * ratio / H));
      if (s > best + 1e-9) { best = s; room = r; }
    }
    return { room: room, best: best, line: line };
  }
  // The canvas as the picture itself (sharp), or at the room's device pixels.
  function hold(sharp, dw, dh) {
    const w = sharp ? W : dw, h = sharp ? H : dh;
    if (canvas.width === w && canvas.height === h && (scaled === null) === sharp) return;
    if (sharp) scaled = null;
    else {
      const out = new ImageData(dw, dh);
      scaled = { dw: dw, dh: dh, cols: coverage(W, dw), rows: coverage(H, dh), out: out, out32: new Uint32Array(out.data.buffer) };
    }
    canvas.width = w;
    canvas.height = h;
    paintScreen(0, 0, W, H);
  }
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    below.style.left = '0px';
    below.style.width = vw + 'px';
    if (wholeScreen !== null) wholeScreen.hidden = zoom.z <= 1;
    small.hidden = true;
    let fit = bestRoom(vw, vh, ratio);
    if (fit.best < 1) { small.hidden = false; fit = bestRoom(vw, vh, ratio); }
    const room = fit.room, best = fit.best, line = fit.line;
    touchKeys.classList.toggle('beside', room.keys === 'beside');
    const whole = Math.floor(best + 1e-9);
    const sharp = whole >= 1 && whole >= 0.85 * best;
    const scale = sharp ? whole : best;
    // The size in whole device pixels, then in CSS pixels.
    const size = sharp ? [W * scale, H * scale] : exactSize(W * scale, ratio);
    const dw = size[0], dh = size[1];
    const cw = dw / ratio, ch = dh / ratio;
    const blockW = cw + (room.keys === 'beside' ? gap + room.kw : 0);
    const blockH = ch + line + (room.keys === 'below' ? gap + room.kh : 0);
    const left = toDevice(Math.max(0, (vw - blockW) / 2), ratio), top = toDevice(Math.max(0, (vh - blockH) / 2), ratio);
    view.style.left = left + 'px';
    view.style.top = top + 'px';
    view.style.width = cw + 'px';
    view.style.height = ch + 'px';
    zoom.ox = clamp(zoom.ox, 0, cw * (zoom.z - 1));
    zoom.oy = clamp(zoom.oy, 0, ch * (zoom.z - 1));
    canvas.style.left = -toDevice(zoom.ox, ratio) + 'px';
    canvas.style.top = -toDevice(zoom.oy, ratio) + 'px';
    // Zoomed in, the browser enlarges the picture without blending, once
    // that leaves a PC pixel at least one device pixel; a zoom that does not
    // (a window under 640x400 device pixels) is scaled by the page at its size.
    const zoomed = zoom.z > 1 ? exactSize(W * best * zoom.z, ratio) : null;
    const kind = zoomed !== null ? (best * zoom.z >= 1 ? 'sharp' : 'scaled') : sharp ? 'sharp' : 'scaled';
    const held = zoomed !== null && kind === 'scaled' ? zoomed : [dw, dh];
    canvas.style.width = (zoomed !== null && kind === 'scaled' ? held[0] / ratio : toDevice(cw * zoom.z, ratio)) + 'px';
    canvas.style.height = (zoomed !== null && kind === 'scaled' ? held[1] / ratio : toDevice(ch * zoom.z, ratio)) + 'px';
    hold(kind === 'sharp', held[0], held[1]);
    below.style.top = (top + ch) + 'px';
    if (room.keys === 'below') {
      touchKeys.style.left = Math.max(0, (vw - room.kw) / 2) + 'px';
      touchKeys.style.top = (top + ch + line + gap) + 'px';
    } else if (room.keys === 'beside') {
      touchKeys.style.left = (left + cw + gap) + 'px';
      touchKeys.style.top = Math.max(0, top + (ch - room.kh) / 2) + 'px';
    }
    fitted.scale = scale; fitted.sharp = sharp; fitted.kind = kind; fitted.keys = room.keys;
    fitted.ratio = ratio; fitted.small = best < 1; fitted.zoom = zoom.z;
  }
  // Browser zoom and a move to another screen change the device pixel ratio;
  // a zoom also resizes the window, a move may not.
  function watchRatio() {
    const q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    const changed = function () { q.removeEventListener('change', changed); layout(); watchRatio(); };
    q.addEventListener('change', changed);
  }
  addEventListener('resize', layout);
  watchRatio();

  // --- the screen as text -----------------------------------------------------
  // Assistive technology reads the screen's rows from the page (out of sight),
  // kept to the screen model a few times a second while it changes. What
  // changed is announced once the program waits for the user (a key, the
  // mouse) and the screen has stood still for a moment, however long its
  // drawing took: a spin's outcome, a new page, cizim's menu, never an
  // animation, and nothing while the program only keeps time (the opening).
  // An announcement holds the pieces of a row (between box lines and blocks)
  // that changed, not the rows' other words. Where the page has a menu, the
  // item in the highlight's colours is read from the cells: its row is
  // marked as selected, and a move of the highlight is said.
  const textBox = document.getElementById('screen-text');
  const news = document.getElementById('news');
  const settleMs = 700, lookMs = 250;
  // The menu: its first column and row (1-based), the items' width and number, the highlight's attribute.
  const menuAt = (document.body.dataset.menu || '').split(' ').filter(function (v) { return v !== ''; }).map(Number);
  const selectedMark = ' (seçili)';
  const meaningful = new RegExp('[\\p{L}\\p{N}\\p{S}]', 'u');
  let glyphs = null, lastCells = null, rowsShown = [], itemShown = -1, looking = 0;
  let stillSince = 0, saidRows = [], saidItem = -1, changedSinceSaid = false;
  state.announcements = [];
  // Row `y` of the screen shown, as Unicode text.
  function rowText(y) {
    if (glyphs === null) { glyphs = []; for (let b = 0; b < 256; ++b) glyphs.push(String.fromCodePoint(_web_glyph(b))); }
    const cols = _web_cols(), at = _web_cells() + 2 * y * cols;
    let line = '';
    for (let x = 0; x < cols; ++x) line += glyphs[HEAPU8[at + 2 * x]];
    return line;
  }
  function screenRows() {
    const out = [];
    for (let y = 0; y < _web_rows(); ++y) out.push(rowText(y).trimEnd());
    return out;
  }
  // The menu item drawn in the highlight's colours (its own cells, not the
  // cell before it: a whole screen in those colours is no highlight), or -1.
  function highlighted(cells, cols, rows) {
    if (menuAt.length !== 5 || menuAt[0] < 2 || menuAt[0] + menuAt[2] - 1 > cols) return -1;
    const attrAt = function (x, y) { return cells[2 * ((y - 1) * cols + x - 1) + 1]; };
    for (let k = 0; k < menuAt[3]; ++k) {
      const y = menuAt[1] + k;
      if (y > rows || attrAt(menuAt[0] - 1, y) === menuAt[4]) continue;
      let all = true;
      for (let x = menuAt[0]; all && x < menuAt[0] + menuAt[2]; ++x) all = attrAt(x, y) === menuAt[4];
      if (all) return k;
    }
    return -1;
  }
  // The words of a piece of a row: box lines, blocks and shades say nothing aloud.
  function spoken(piece) { return piece.replace(/[\u2500-\u259f]/g, ' ').replace(/\s+/g, ' ').trim(); }
  // The words of the pieces of row `now` that differ from `before`.
  function changedWords(before, now) {
    const out = [], pieces = /[^\u2500-\u259f]+/g;
    const was = before.padEnd(now.length);
    for (let p = pieces.exec(now); p !== null; p = pieces.exec(now)) {
      if (was.slice(p.index, p.index + p[0].length) === p[0]) continue;
      const words = spoken(p[0]);
      if (meaningful.test(words)) out.push(words);
    }
    return out.join(' ');
  }
  function itemWords(rows, k) {
    const row = rows[menuAt[1] + k - 1] || '';
    return spoken(row.slice(menuAt[0] - 1, menuAt[0] - 1 + menuAt[2])).replace(/^[-<> ]+|[-<> ]+$/g, '');
  }
  function showRows(rows, item) {
    while (textBox.children.length > rows.length) textBox.lastChild.remove();
    while (textBox.children.length < rows.length) textBox.appendChild(document.createElement('div'));
    for (let y = 0; y < rows.length; ++y) {
      const mine = item >= 0 && y === menuAt[1] + item - 1, was = itemShown >= 0 && y === menuAt[1] + itemShown - 1;
      if (rows[y] === rowsShown[y] && mine === was) continue;
      const div = textBox.children[y];
      div.textContent = rows[y] + (mine ? selectedMark : '');
      if (mine) div.setAttribute('aria-current', 'true');
      else div.removeAttribute('aria-current');
    }
    rowsShown = rows;
    itemShown = item;
  }
  function say() {
    const lines = [];
    for (let y = 0; y < rowsShown.length; ++y) {
      const words = changedWords(saidRows[y] || '', rowsShown[y]);
      if (words !== '') lines.push(words);
    }
    if (itemShown >= 0 && itemShown !== saidItem) lines.push(itemWords(rowsShown, itemShown) + ', seçili');
    saidRows = rowsShown;
    saidItem = itemShown;
    changedSinceSaid = false;
    if (lines.length === 0) return;
    news.textContent = lines.join('\n');
    state.announcements.push(news.textContent);
  }
  // Reads the model while it changes; says what changed since the last
  // announcement once it has stood still and the program waits for the user.
  function look() {
    looking = 0;
    if (!calledRun || _web_cells() === 0) return;
    const now = performance.now(), cols = _web_cols(), rows = _web_rows();
    const cells = HEAPU8.subarray(_web_cells(), _web_cells() + 2 * cols * rows);
    let same = lastCells !== null && lastCells.length === cells.length;
    for (let i = 0; same && i < cells.length; ++i) same = lastCells[i] === cells[i];
    if (!same) {
      lastCells = cells.slice();
      stillSince = now;
      changedSinceSaid = true;
      showRows(screenRows(), highlighted(cells, cols, rows));
    }
    if (!changedSinceSaid) return;
    if (now - stillSince >= settleMs && _web_awaits_user()) say();
    else looking = setTimeout(look, lookMs);
  }
  function watchText() { if (looking === 0) looking = setTimeout(look, lookMs); }

  // --- waits --------------------------------------------------------------
  // A message comes back at once, with no timer's clamp: for the last few
  // milliseconds of a timed wait, and for a yield in the middle of work.
  const channel = new MessageChannel();
  let soon = null;
  channel.port1.onmessage = function () { const f = soon; soon = null; if (f) f(); };

  // Resolves after `ms`, or as soon as input comes. A timed wait (exact)
  // sleeps on a timer until a little before its end (a timer may fire a
  // millisecond or two late); the host keeps the last few milliseconds.
  Module.webWait = function (ms, exact) {
    return new Promise(function (resolve) {
      let timer = 0;
      const done = function () { wake = null; soon = null; clearTimeout(timer); resolve(); };
      wake = done;
      if (ms <= 0 || (exact && ms < 5)) { soon = done; channel.port2.postMessage(0); }
      else timer = setTimeout(done, exact ? ms - 4 : ms);
    });
  };

  // The host looks at a flag in its memory before it asks for bytes; this
  // is the flag's one writer.
  function flagInput() {
    if (calledRun) HEAP32[_web_input_waiting() >> 2] = input.length > 0 ? 1 : 0;
  }
  Module.webTake = function (buf, max) {
    const n = Math.min(max, input.length);
    HEAPU8.set(input.splice(0, n), buf);
    flagInput();
    return n;
  };

  function send(text) {
    if (inputAt < 0) inputAt = performance.now();
    for (const b of encoder.encode(text)) input.push(b);
    flagInput();
    if (wake) wake();
  }

  // --- keys -----------------------------------------------------------------
  // The game reads Up, Down, Enter and any key; cizim reads none. So the page
  // takes the keys a PC keyboard sends the program, as a terminal would, and
  // leaves to the browser Tab (to reach the page's buttons), the function
  // keys (reload, full screen, the developer tools ...; the game's "any key"
  // has the others) and every chord with Ctrl, Alt or Meta. A page button
  // keeps Enter and Space only while its focus ring shows (chosen by Tab):
  // a button that has the focus without it (a click left it there) gives
  // them up, and the focus with them.
  const takesKeys = document.body.dataset.keys === 'program';
  const keys = {
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', PageUp: '\x1b[5~', PageDown: '\x1b[6~', Insert: '\x1b[2~', Delete: '\x1b[3~',
    Enter: '\r', Escape: '\x1b', Backspace: '\x7f',
  };
  // Browsers differ on when a button's focus ring shows (one shows it on a
  // clicked button once a key is pressed, another not even after Tab under
  // automation): the page marks the button that Tab brought the focus to,
  // and the page's style draws the ring on that one alone.
  let tabbing = false;
  addEventListener('keydown', function (e) { tabbing = e.key === 'Tab'; }, true);
  addEventListener('pointerdown', function () { tabbing = false; }, true);
  addEventListener('focusin', function (e) {
    if (e.target instanceof HTMLButtonElement) e.target.classList.toggle('tabbed', tabbing);
  });
  addEventListener('focusout', function (e) {
    if (e.target instanceof HTMLButtonElement) e.target.classList.remove('tabbed');
  });
  function ringed(b) { return b.classList.contains('tabbed') && document.activeElement === b; }
  addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return; // the browser's own shortcuts
    const b = e.target instanceof Element ? e.target.closest('button') : null;
    if (b !== null && ringed(b)) return;
    if (b !== null && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); b.blur(); }
    if (ended) {
      if (e.key === 'Enter') { e.preventDefault(); location.reload(); }
      return;
    }
    if (!takesKeys) return;
    // A letter is its character (the program's decoder makes it a CP857 byte).
    const bytes = keys[e.key] !== undefined ? keys[e.key] : [...e.key].length === 1 ? e.key : null;
    if (bytes === null) return;
    e.preventDefault();
    if (b !== null) b.blur();
    send(bytes);
  });
  // A click or a touch on the screen gives the keys back to the program,
  // wherever the focus was (a page button chosen by Tab).
  view.addEventListener('pointerdown', function () {
    const f = document.activeElement;
    if (f instanceof HTMLElement && f !== document.body) f.blur();
  }, true);

  // --- pointer --------------------------------------------------------------
  // Mouse, pen and touch alike, as the SGR-Pixels reports of a terminal (the
  // pixel of the 640x400 picture under the pointer, from 1): the program's
  // mouse driver keeps the pointer to its own unit, one pixel across.
  let held = false, last = '';
  function pixel(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * W / r.width);
    const y = Math.floor((e.clientY - r.top) * H / r.height);
    return Math.min(Math.max(x, 0), W - 1) + 1 + ';' + (Math.min(Math.max(y, 0), H - 1) + 1);
  }
  function report(code, at, final) { send('\x1b[<' + code + ';' + at + final); last = at; }
  // The browser gathers the positions between two frames into one event:
  // each is its own report, so that a quick stroke paints every cell it crossed.
  function movesOf(e) {
    const moves = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
    return moves.length > 0 ? moves : [e];
  }
  const zoomable = document.body.dataset.zoom === 'touch';
  canvas.addEventListener('pointerdown', function (e) {
    if (e.button !== 0 || ended) return;
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    if (zoomable && e.pointerType === 'touch') { fingerDown(e); return; }
    held = true;
    report(0, pixel(e), 'M');
  });
  canvas.addEventListener('pointermove', function (e) {
    if (ended) return;
    if (zoomable && e.pointerType === 'touch') { fingerMove(e); return; }
    for (const m of movesOf(e)) {
      const at = pixel(m);
      if (at !== last) report(held ? 32 : 35, at, 'M');
    }
  });
  function release(e) {
    if (zoomable && e.pointerType === 'touch') { fingerUp(e); return; }
    if (!held) return;
    held = false;
    report(0, pixel(e), 'm');
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // --- fingers on cizim's screen ----------------------------------------------
  // A cell is a few CSS pixels on a phone: two fingers zoom and pan the
  // picture, one finger draws. A touch is held back until it is known to be
  // one finger: a second finger within oneFingerMs makes both a zoom, and
  // nothing the first touched is painted. The reports held back are sent
  // when the time is up (the stroke so far, in order) or when the finger
  // lifts first (a tap on a swatch). A double tap stays two clicks, as the
  // program reads them: the page's button goes back to the whole screen.
  const oneFingerMs = 150;
  const fingers = new Map(); // the touches on the screen: id -> [clientX, clientY]
  let waiting = null;        // the first finger, not yet known to be alone
  let drawing = -1;          // the finger that draws
  let pinch = null;          // where two fingers started, and the zoom then
  function fingerDown(e) {
    fingers.set(e.pointerId, [e.clientX, e.clientY]);
    if (fingers.size === 1) {
      waiting = { id: e.pointerId, reports: [[0, pixel(e), 'M']], timer: setTimeout(alone, oneFingerMs) };
    } else if (fingers.size === 2 && waiting !== null) {
      clearTimeout(waiting.timer);
      waiting = null;
      startPinch();
    }
  }
  function alone() {
    const w = waiting;
    waiting = null;
    drawing = w.id;
    held = true;
    for (const r of w.reports) report(r[0], r[1], r[2]);
  }
  function fingerMove(e) {
    if (!fingers.has(e.pointerId)) return;
    fingers.set(e.pointerId, [e.clientX, e.clientY]);
    if (waiting !== null && waiting.id === e.pointerId) {
      for (const m of movesOf(e)) {
        const at = pixel(m), r = waiting.reports;
        if (at !== r[r.length - 1][1]) r.push([32, at, 'M']);
      }
    } else if (drawing === e.pointerId) {
      for (const m of movesOf(e)) { const at = pixel(m); if (at !== last) report(32, at, 'M'); }
    } else if (pinch !== null) {
      movePinch();
    }
  }
  function fingerUp(e) {
    if (!fingers.delete(e.pointerId)) return;
    if (waiting !== null && waiting.id === e.pointerId) { clearTimeout(waiting.timer); alone(); }
    if (drawing === e.pointerId) {
      drawing = -1;
      held = false;
      report(0, pixel(e), 'm');
    }
    if (fingers.size < 2) pinch = null; // a finger left over from a zoom does nothing
  }
  // The two fingers' midpoint and distance.
  function twoFingers() {
    const p = Array.from(fingers.values());
    return [(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2, Math.hypot(p[0][0] - p[1][0], p[0][1] - p[1][1])];
  }
  function startPinch() {
    const f = twoFingers();
    pinch = { x: f[0], y: f[1], d: Math.max(f[2], 1), z: zoom.z, ox: zoom.ox, oy: zoom.oy };
  }
  // The point of the picture under the fingers' first midpoint stays under their midpoint.
  function movePinch() {
    const f = twoFingers(), box = view.getBoundingClientRect();
    const z = clamp(pinch.z * f[2] / pinch.d, 1, maxZoom);
    const px = (pinch.x - box.left + pinch.ox) / pinch.z, py = (pinch.y - box.top + pinch.oy) / pinch.z;
    setZoom(z, px * z - (f[0] - box.left), py * z - (f[1] - box.top));
  }
  function setZoom(z, ox, oy) {
    zoom.z = z; zoom.ox = ox; zoom.oy = oy;
    layout();
  }

  // --- the touch screen's keys ------------------------------------------------
  const touch = { up: '\x1b[A', down: '\x1b[B', enter: '\r' };
  for (const b of document.querySelectorAll('#touch-keys button'))
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); if (!ended) send(touch[b.dataset.key]); });
  function touched() { if (!document.body.classList.contains('touch')) { document.body.classList.add('touch'); layout(); } }
  if (matchMedia('(pointer: coarse)').matches) touched();
  addEventListener('touchstart', touched, { once: true, passive: true });

  // --- the page's own buttons ---------------------------------------------------
  // Full screen, where the browser allows it for a page; for cizim, the
  // drawing saved as the PC's 640x400 screen in a PNG, and, zoomed in, the
  // way back to the whole screen. Each gives the focus back, so the next key
  // is the program's again.
  function button(id, show, action) {
    const b = document.getElementById(id);
    b.hidden = !show;
    b.addEventListener('click', function () { action(b); b.blur(); });
    return b;
  }
  const root = document.documentElement;
  const fullScreen = root.requestFullscreen ? 'requestFullscreen' : root.webkitRequestFullscreen ? 'webkitRequestFullscreen' : null;
  const fullElement = function () { return document.fullscreenElement || document.webkitFullscreenElement || null; };
  // A browser may refuse: Firefox does while its download panel has the
  // focus, after a save, though the click on the button brings it back a
  // moment later. So a refusal while the page is without the focus is
  // tried once more when the focus comes back (while the click still counts
  // as the user's); else the page stays as it is.
  function settled(p, retry) {
    if (!p || typeof p.catch !== 'function') return;
    p.catch(function () {
      if (retry && !document.hasFocus()) addEventListener('focus', function () { settled(root[fullScreen](), false); }, { once: true });
      fullLabel();
    });
  }
  const fullButton = button('full-screen', fullScreen !== null && (document.fullscreenEnabled || document.webkitFullscreenEnabled), function () {
    if (fullElement()) settled((document.exitFullscreen || document.webkitExitFullscreen).call(document), false);
    else settled(root[fullScreen](), true);
  });
  const fullLabel = function () { fullButton.textContent = fullElement() ? 'Tam ekrandan çık' : 'Tam ekran'; layout(); };
  document.addEventListener('fullscreenchange', fullLabel);
  document.addEventListener('webkitfullscreenchange', fullLabel);
  // The canvas's cells go with the picture, in the chunk of cizim's own
  // that the terminal program writes and reads (cizim --save, --open): a
  // version byte, the canvas's 67x40 cells from (13, 9), each its CP857
  // byte and attribute. It follows IHDR, the first chunk, at byte 33.
  function crc32(bytes) {
    let c = ~0;
    for (const b of bytes) { c ^= b; for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1)); }
    return ~c >>> 0;
  }
  function canvasChunk() {
    const cols = _web_cols(), at = _web_cells(), body = [0x63, 0x69, 0x5A, 0x4D, 1, 67, 40];
    for (let y = 8; y < 48; ++y)
      for (let x = 12; x < 79; ++x) body.push(HEAPU8[at + 2 * (y * cols + x)], HEAPU8[at + 2 * (y * cols + x) + 1]);
    const chunk = new Uint8Array(body.length + 8), view = new DataView(chunk.buffer);
    view.setUint32(0, body.length - 4);
    chunk.set(body, 4);
    view.setUint32(body.length + 4, crc32(body));
    return chunk;
  }
  button('save', document.body.dataset.program === 'cizim', function () {
    blit();
    const chunk = _web_cells() !== 0 ? canvasChunk() : new Uint8Array(0); // no screen, no cells
    picture.toBlob(async function (drawn) {
      const bytes = new Uint8Array(await drawn.arrayBuffer());
      const png = new Blob([bytes.subarray(0, 33), chunk, bytes.subarray(33)], { type: 'image/png' });
      const a = document.createElement('a');
      a.href = URL.createObjectURL(png);
      a.download = 'cizim.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
    }, 'image/png');
  });
  wholeScreen = button('whole-screen', false, function () { setZoom(1, 0, 0); });
  window.pagePicture = picture; // the 640x400 picture, for tests
  layout();

  // --- installed, offline ---------------------------------------------------------
  // Served by a web server, the page names its web app manifest (so a phone
  // can add it to its home screen) and has the service worker keep both
  // pages for playing without a network. Opened from disk it is the one
  // self-contained file, and needs neither.
  if (location.protocol === 'https:' || location.protocol === 'http:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = document.body.dataset.program + '.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function () { /* played online only */ });
  }

  // --- the end ------------------------------------------------------------------
  Module.webEnded = function () {
    ended = state.ended = true;
    document.body.classList.add('ended');
    layout();
  };
  document.getElementById('restart').addEventListener('click', function () { location.reload(); });

  // The screen model's cells, for tests and for anyone curious: the text of
  // each row (as Unicode) and the attribute bytes.
  // Nothing before the module runs and shows its first frame (a page still
  // loading, or just reloaded).
  window.screenCells = function () {
    if (!calledRun || _web_cells() === 0) return null;
    const cols = _web_cols(), rows = _web_rows(), at = _web_cells();
    const text = [], attr = [];
    for (let y = 0; y < rows; ++y) {
      text.push(rowText(y));
      const a = [];
      for (let x = 0; x < cols; ++x) a.push(HEAPU8[at + 2 * (y * cols + x) + 1]);
      attr.push(a);
    }
    return { cols: cols, rows: rows, text: text, attr: attr };
  };
})();
