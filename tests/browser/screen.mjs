// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the page's screen model, and checking the canvas against it.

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
