// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the page's screen model, and checking the canvas against it.
import { inflateSync } from 'node:zlib';

// The text of `n` cells from 1-based (x, y).
export const text = (s, x, y, n) => s.text[y - 1].slice(x - 1, x - 1 + n);
export const attr = (s, x, y) => s.attr[y - 1][x - 1];
// Cell (x, y) holds glyph `ch` in foreground `fg` on background `bg`.
export const shows = (s, x, y, ch, fg, bg) =>
  text(s, x, y, 1) === ch && (attr(s, x, y) & 15) === fg && ((attr(s, x, y) >> 4) & 7) === bg;

// Compares, in the page, the screen canvas's pixel at the centre of every blank and
// every full-block cell with the VGA colour its attribute names (background
// for a blank, foreground for a block). Blinking cells are left out. Returns
// the cells that differ; the mouse pointer's cell shows its attribute XOR
// 77h, and is returned apart.
export function canvasAgainstModel(page) {
  return page.evaluate(() => {
    const vga = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
    window.flushCanvas();
    const s = window.screenCells();
    // The canvas holds the picture at a whole multiple m, or boxed down to
    // fewer pixels: the canvas pixel under the centre of each PC pixel is read.
    const canvas = document.getElementById('screen'), m = canvas.width / 640;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const wrong = [], pointer = [];
    let looked = 0;
    for (let y = 1; y <= s.rows; ++y)
      for (let x = 1; x <= s.cols; ++x) {
        const ch = s.text[y - 1][x - 1], a = s.attr[y - 1][x - 1];
        if ((ch !== ' ' && ch !== '█') || (a & 0x80)) continue;
        const px = Math.floor((x - 0.5) * 640 / s.cols), py = Math.floor((y - 0.5) * 400 / s.rows);
        const i = 4 * (Math.floor((py + 0.5) * m) * canvas.width + Math.floor((px + 0.5) * m));
        const got = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        const colour = (at) => (ch === ' ' ? vga[(at >> 4) & 7] : vga[at & 15]);
        ++looked;
        if (got === colour(a)) continue;
        (got === colour(a ^ 0x77) ? pointer : wrong).push([x, y, ch, a, got.toString(16)]);
      }
    return { looked, wrong, pointer };
  });
}

// --- pictures as the engine shows them --------------------------------------------

// An 8-bit RGB or RGBA PNG (a screenshot) as { width, height, rgba }.
export function decodePng(png) {
  const bytes = Buffer.from(png);
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const n = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8), body = bytes.subarray(at + 8, at + 8 + n);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error(`PNG of depth ${body[8]}, type ${body[9]}, interlace ${body[12]}`);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') data.push(body);
    at += 12 + n;
  }
  const raw = inflateSync(Buffer.concat(data)), stride = width * channels;
  const rgba = new Uint8Array(width * height * 4), line = new Uint8Array(stride), up = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (row[i] + predicted) & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) rgba[4 * (y * width + x) + k] = line[x * channels + k];
      rgba[4 * (y * width + x) + 3] = 255;
    }
    up.set(line);
  }
  return { width, height, rgba };
}

// The 640x400 picture box-filtered to w x h: each pixel the mean of the PC
// pixels it covers, by the share of it each covers.
export function boxFiltered(picture, w, h) {
  const spans = (from, to) => Array.from({ length: to }, (_, i) => {
    const a = (i * from) / to, b = ((i + 1) * from) / to, out = [];
    for (let p = Math.floor(a); p < b - 1e-9 && p < from; ++p) out.push([p, (Math.min(b, p + 1) - Math.max(a, p)) * to / from]);
    return out;
  });
  const xs = spans(picture.width, w), ys = spans(picture.height, h), out = new Float64Array(w * h * 3);
  for (let j = 0; j < h; ++j)
    for (let i = 0; i < w; ++i)
      for (const [y, wy] of ys[j])
        for (const [x, wx] of xs[i])
          for (let k = 0; k < 3; ++k) out[3 * (j * w + i) + k] += wy * wx * picture.rgba[4 * (y * picture.width + x) + k];
  return out;
}

// How far the screen shown (a screenshot, the canvas at device pixels
// [left, top, width, height] in it, as near as layout's 1/64 CSS pixel
// places it: the nearest of the places a device pixel around is taken) is
// from the picture box-filtered to the same size: the mean difference a
// channel over the whole screen, and over the letters' edges alone (the
// pixels the reference shows unlike a neighbour), where a dropped row or
// column of a letter shows.
export function againstBox(shot, picture, [left, top, w, h]) {
  const ref = boxFiltered(picture, w, h);
  const at = (i, j, k) => ref[3 * (j * w + i) + k];
  const edge = new Uint8Array(w * h);
  for (let j = 0; j < h; ++j)
    for (let i = 0; i < w; ++i)
      for (let k = 0; k < 3; ++k)
        if ((i + 1 < w && Math.abs(at(i + 1, j, k) - at(i, j, k)) > 32) || (j + 1 < h && Math.abs(at(i, j + 1, k) - at(i, j, k)) > 32)) edge[j * w + i] = 1;
  let best = null;
  for (const [dx, dy] of [[0, 0], [-1, 0], [1, 0], [0, -1], [0, 1], [-1, -1], [1, 1], [-1, 1], [1, -1]]) {
    const x0 = left + dx, y0 = top + dy;
    if (x0 < 0 || y0 < 0 || x0 + w > shot.width || y0 + h > shot.height) continue;
    let sum = 0, edgeSum = 0, edges = 0;
    for (let j = 0; j < h; ++j)
      for (let i = 0; i < w; ++i) {
        let d = 0;
        for (let k = 0; k < 3; ++k) d += Math.abs(shot.rgba[4 * ((y0 + j) * shot.width + x0 + i) + k] - at(i, j, k));
        sum += d;
        if (edge[j * w + i]) { edgeSum += d; ++edges; }
      }
    const r = { mean: sum / (w * h * 3), edges: edges === 0 ? 0 : edgeSum / (edges * 3), at: [x0, y0] };
    if (best === null || r.mean < best.mean) best = r;
  }
  return best;
}
