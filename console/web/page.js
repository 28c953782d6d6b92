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
  // picture and from it onto the screen's canvas at its scale (layout below).
  const picture = document.createElement('canvas');
  picture.width = W; picture.height = H;
  const pictureContext = picture.getContext('2d', { alpha: false });
  let image = null, dirty = null, queued = false;
  let enlarged = 1; // the canvas holds the picture at this whole multiple
  function paintScreen(x0, y0, x1, y1) {
    const m = enlarged;
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, x0, y0, x1 - x0, y1 - y0, x0 * m, y0 * m, (x1 - x0) * m, (y1 - y0) * m);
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
  // that, the canvas is the picture itself, enlarged by the browser without
  // blending (every pixel sharp). Else the canvas holds the picture enlarged
  // by the next whole multiple, and the browser scales that smoothly down to
  // the room: each PC pixel is then between m-1 and m device pixels, with at
  // most one blended device pixel at its edge. Positions are whole device
  // pixels, so the picture does not straddle them.
  const below = document.getElementById('below');
  const touchKeys = document.getElementById('touch-keys');
  const gap = 8;
  const fitted = state.fit = { scale: 0, sharp: false, enlarged: 1, keys: 'none', ratio: 1 };
  function toDevice(css, ratio) { return Math.round(css * ratio) / ratio; }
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
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    below.style.left = '0px';
    below.style.width = vw + 'px';
    const line = below.offsetHeight;
    let room = null, best = -1;
    for (const r of rooms(vw, vh, line)) {
      const s = Math.max(0, Math.min(r.w * ratio / W, r.h * ratio / H));
      if (s > best + 1e-9) { best = s; room = r; }
    }
    touchKeys.classList.toggle('beside', room.keys === 'beside');
    const whole = Math.floor(best + 1e-9);
    const sharp = whole >= 1 && whole >= 0.85 * best;
    const scale = sharp ? whole : best;
    const m = sharp ? 1 : Math.max(1, Math.ceil(best - 1e-9));
    // The size in whole device pixels, then in CSS pixels.
    const cw = Math.max(1, Math.floor(W * scale + 1e-6)) / ratio, ch = Math.max(1, Math.floor(H * scale + 1e-6)) / ratio;
    const blockW = cw + (room.keys === 'beside' ? gap + room.kw : 0);
    const blockH = ch + line + (room.keys === 'below' ? gap + room.kh : 0);
    const left = toDevice(Math.max(0, (vw - blockW) / 2), ratio), top = toDevice(Math.max(0, (vh - blockH) / 2), ratio);
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    canvas.classList.toggle('smooth', !sharp);
    if (m !== enlarged || canvas.width !== W * m) {
      enlarged = m;
      canvas.width = W * m;
      canvas.height = H * m;
      paintScreen(0, 0, W, H);
    }
    below.style.top = (top + ch) + 'px';
    if (room.keys === 'below') {
      touchKeys.style.left = Math.max(0, (vw - room.kw) / 2) + 'px';
      touchKeys.style.top = (top + ch + line + gap) + 'px';
    } else if (room.keys === 'beside') {
      touchKeys.style.left = (left + cw + gap) + 'px';
      touchKeys.style.top = Math.max(0, top + (ch - room.kh) / 2) + 'px';
    }
    fitted.scale = scale; fitted.sharp = sharp; fitted.enlarged = m; fitted.keys = room.keys; fitted.ratio = ratio;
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
  // kept to the screen model a few times a second while it changes. After a
  // key or a click, what changed is announced once the screen has stood
  // still for a moment: a spin's outcome or a new page, not its animation.
  const textBox = document.getElementById('screen-text');
  const news = document.getElementById('news');
  const settleMs = 700, lookMs = 250, listenMs = 10000;
  let glyphs = null, lastCells = null, rowsShown = [], looking = 0;
  let stillSince = 0, saidRows = null, listenUntil = -Infinity, changedSinceSaid = false;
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
  // The words of a row: box lines, blocks and shades say nothing aloud.
  function spoken(row) { return row.replace(/[\u2500-\u259f]/g, ' ').replace(/\s+/g, ' ').trim(); }
  function showRows(rows) {
    while (textBox.children.length > rows.length) textBox.lastChild.remove();
    while (textBox.children.length < rows.length) textBox.appendChild(document.createElement('div'));
    for (let y = 0; y < rows.length; ++y) if (rows[y] !== rowsShown[y]) textBox.children[y].textContent = rows[y];
    rowsShown = rows;
  }
  function say(now) {
    const before = saidRows || [];
    const lines = [];
    for (let y = 0; y < now.length; ++y) {
      if (now[y] === before[y] && now.length === before.length) continue;
      const words = spoken(now[y]);
      if (words !== '') lines.push(words);
    }
    saidRows = now;
    changedSinceSaid = false;
    if (lines.length === 0) return;
    news.textContent = lines.join('\n');
    state.announcements.push(news.textContent);
  }
  // Reads the model while it changes; says what changed since the last
  // announcement once it has stood still, while a key or click is recent.
  function look() {
    looking = 0;
    if (!calledRun || _web_cells() === 0) return;
    const now = performance.now();
    const cells = HEAPU8.subarray(_web_cells(), _web_cells() + 2 * _web_cols() * _web_rows());
    let same = lastCells !== null && lastCells.length === cells.length;
    for (let i = 0; same && i < cells.length; i += 2) same = lastCells[i] === cells[i];
    if (!same) {
      lastCells = cells.slice();
      stillSince = now;
      changedSinceSaid = true;
      showRows(screenRows());
    }
    if (changedSinceSaid && stillSince <= listenUntil) {
      if (now - stillSince >= settleMs) say(rowsShown);
      else looking = setTimeout(look, lookMs);
    } else if (!same) looking = setTimeout(look, lookMs);
  }
  function watchText() { if (looking === 0) looking = setTimeout(look, lookMs); }
  // A key or a click: what the screen shows now is what was last said.
  function heard() {
    const now = performance.now();
    if (now > listenUntil) { saidRows = rowsShown; changedSinceSaid = false; }
    listenUntil = now + listenMs;
    watchText();
  }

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
  // has the others) and every chord with Ctrl, Alt or Meta. A focused button
  // keeps its own keys.
  const takesKeys = document.body.dataset.keys === 'program';
  const keys = {
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', PageUp: '\x1b[5~', PageDown: '\x1b[6~', Insert: '\x1b[2~', Delete: '\x1b[3~',
    Enter: '\r', Escape: '\x1b', Backspace: '\x7f',
  };
  addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return; // the browser's own shortcuts
    if (e.target instanceof Element && e.target.closest('button')) return;
    if (ended) {
      if (e.key === 'Enter') { e.preventDefault(); location.reload(); }
      return;
    }
    if (!takesKeys) return;
    // A letter is its character (the program's decoder makes it a CP857 byte).
    const bytes = keys[e.key] !== undefined ? keys[e.key] : [...e.key].length === 1 ? e.key : null;
    if (bytes === null) return;
    e.preventDefault();
    heard();
    send(bytes);
  });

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
  canvas.addEventListener('pointerdown', function (e) {
    if (e.button !== 0 || ended) return;
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    held = true;
    heard();
    report(0, pixel(e), 'M');
  });
  // The browser gathers the positions between two frames into one event:
  // each is its own report, so that a quick stroke paints every cell it crossed.
  canvas.addEventListener('pointermove', function (e) {
    if (ended) return;
    const moves = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
    for (const m of moves.length > 0 ? moves : [e]) {
      const at = pixel(m);
      if (at !== last) report(held ? 32 : 35, at, 'M');
    }
  });
  function release(e) {
    if (!held) return;
    held = false;
    report(0, pixel(e), 'm');
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // --- the touch screen's keys ------------------------------------------------
  const touch = { up: '\x1b[A', down: '\x1b[B', enter: '\r' };
  for (const b of document.querySelectorAll('#touch-keys button'))
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); if (!ended) { heard(); send(touch[b.dataset.key]); } });
  function touched() { if (!document.body.classList.contains('touch')) { document.body.classList.add('touch'); layout(); } }
  if (matchMedia('(pointer: coarse)').matches) touched();
  addEventListener('touchstart', touched, { once: true, passive: true });

  // --- the page's own buttons ---------------------------------------------------
  // Full screen, where the browser allows it for a page; for cizim, the
  // drawing saved as the PC's 640x400 screen in a PNG. Each gives the focus
  // back, so the next key is the program's again.
  function button(id, show, action) {
    const b = document.getElementById(id);
    b.hidden = !show;
    b.addEventListener('click', function () { action(b); b.blur(); });
    return b;
  }
  const root = document.documentElement;
  const fullScreen = root.requestFullscreen ? 'requestFullscreen' : root.webkitRequestFullscreen ? 'webkitRequestFullscreen' : null;
  const fullElement = function () { return document.fullscreenElement || document.webkitFullscreenElement || null; };
  const fullButton = button('full-screen', fullScreen !== null && (document.fullscreenEnabled || document.webkitFullscreenEnabled), function () {
    if (fullElement()) (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    else root[fullScreen]();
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
  window.pagePicture = picture; // the 640x400 picture, for tests
  layout();

  // --- the end ------------------------------------------------------------------
  Module.webEnded = function () {
    ended = state.ended = true;
    document.body.classList.add('ended');
    layout();
  };
  document.getElementById('restart').addEventListener('click', function () { location.reload(); });

  // The screen model's cells, for tests and for anyone curious: the text of
  // each row (as Unicode) and the attribute bytes.
  window.screenCells = function () {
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
