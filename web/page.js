// SPDX-License-Identifier: GPL-2.0-or-later
// The page's side of the browser host (console/web_host.cpp). It only shows
// the pictures the program draws and passes the user's keys and pointer in,
// as the bytes a terminal would send; everything else is the program's own
// native code.
(function () {
  const W = 640, H = 400;
  const canvas = document.getElementById('screen');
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
  // serves for good). The areas that changed are gathered and copied to the
  // canvas once an animation frame, however many frames the program drew.
  let image = null, dirty = null, queued = false;
  function blit() {
    queued = false;
    if (dirty === null) return;
    const d = dirty; // (emscripten 3.1.6's minifier mangles destructuring)
    dirty = null;
    context.putImageData(image, 0, 0, d[0], d[1], d[2] - d[0], d[3] - d[1]);
    if (state.frames > 0 && state.firstFrameMs === 0) state.firstFrameMs = performance.now();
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
  };

  // Whole device pixels per PC pixel, as many as fit, so every pixel stays crisp.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = document.getElementById('below').offsetHeight + 16;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / W, (innerHeight - room) * ratio / H)));
    canvas.style.width = (W * scale / ratio) + 'px';
    canvas.style.height = (H * scale / ratio) + 'px';
  }
  addEventListener('resize', fit);
  fit();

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

  // The host looks at a flag in its memory before it asks for bytes.
  Module.webTake = function (buf, max, waiting) {
    const n = Math.min(max, input.length);
    HEAPU8.set(input.splice(0, n), buf);
    HEAP32[waiting >> 2] = input.length > 0 ? 1 : 0;
    return n;
  };

  function send(text) {
    if (inputAt < 0) inputAt = performance.now();
    for (const b of encoder.encode(text)) input.push(b);
    if (calledRun) HEAP32[_web_input_flag() >> 2] = 1;
    if (wake) wake();
  }

  // --- keys -----------------------------------------------------------------
  const keys = {
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', PageUp: '\x1b[5~', PageDown: '\x1b[6~', Insert: '\x1b[2~', Delete: '\x1b[3~',
    Enter: '\r', Escape: '\x1b', Tab: '\t', Backspace: '\x7f',
    F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
    F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~', F12: '\x1b[24~',
  };
  addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return; // the browser's own shortcuts
    if (ended) {
      if (e.key === 'Enter') { e.preventDefault(); location.reload(); }
      return;
    }
    // A letter is its character (the program's decoder makes it a CP857 byte).
    const bytes = keys[e.key] !== undefined ? keys[e.key] : [...e.key].length === 1 ? e.key : null;
    if (bytes === null) return;
    e.preventDefault();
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
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); if (!ended) send(touch[b.dataset.key]); });
  function touched() { document.body.classList.add('touch'); fit(); }
  if (matchMedia('(pointer: coarse)').matches) touched();
  addEventListener('touchstart', touched, { once: true, passive: true });

  // --- the end ------------------------------------------------------------------
  Module.webEnded = function () {
    ended = state.ended = true;
    document.body.classList.add('ended');
    fit();
  };
  document.getElementById('restart').addEventListener('click', function () { location.reload(); });

  // The screen model's cells, for tests and for anyone curious: the text of
  // each row (as Unicode) and the attribute bytes.
  window.screenCells = function () {
    const cols = _web_cols(), rows = _web_rows(), at = _web_cells();
    const text = [], attr = [];
    for (let y = 0; y < rows; ++y) {
      let line = '';
      const a = [];
      for (let x = 0; x < cols; ++x) {
        const i = at + 2 * (y * cols + x);
        line += String.fromCodePoint(_web_glyph(HEAPU8[i]));
        a.push(HEAPU8[i + 1]);
      }
      text.push(line);
      attr.push(a);
    }
    return { cols: cols, rows: rows, text: text, attr: attr };
  };
})();
