// SPDX-License-Identifier: GPL-2.0-or-later
// cizim: paints full blocks on a white canvas of 67 by 40 cells with the
// mouse, on the PC's 80-column, 50-row text screen. One busy polling loop,
// six 16-bit locals of main, and the mouse reached only through int 33h.
#include <algorithm>
#include <array>
#include <cstdint>

#include "console/console.hpp"
#include "console/entry.hpp"

namespace cizim {

using console::clrscr;
using console::cprintf;
using console::delay;
using console::gotoxy;
using console::textbackground;
using console::textcolor;
using console::textmode;
using namespace cp857::literals;

// ==== Mouse layer: each function is one int 33h call ====================

std::int16_t fare_yuklumu() {
    // Service 0 answers AX = FFFFh (-1) when a driver is installed.
    const console::registers r = console::int33({.ax = 0});
    return r.ax == 0xFFFF ? 1 : 0;
}

void fare_sifirla() { console::int33({.ax = 0}); }

void fare_goster() { console::int33({.ax = 1}); }

void fare_gizle() { console::int33({.ax = 2}); }

// Driver units go to the driver as they are, 8 per cell.
void fare_tasi(std::int16_t x, std::int16_t y) {
    console::int33({.ax = 4, .cx = static_cast<std::uint16_t>(x), .dx = static_cast<std::uint16_t>(y)});
}

// The registers are unsigned words, so the shift is a logical one.
void fare_koordinat(std::int16_t* xptr, std::int16_t* yptr) {
    const console::registers r = console::int33({.ax = 3});
    *xptr = static_cast<std::int16_t>(r.cx >> 3);
    *yptr = static_cast<std::int16_t>(r.dx >> 3);
}

// The whole button word is compared: with another button held as well, the
// answer is no.
std::int16_t sol_tusa_basilimi() { return console::int33({.ax = 5, .bx = 0}).ax == 1 ? 1 : 0; }

std::int16_t sag_tusa_basilimi() { return console::int33({.ax = 5, .bx = 1}).ax == 2 ? 1 : 0; }

// ==== Canvas frame and side panel =======================================

// The background stays as it is: black on a screen cleared by New, the
// normal attribute's at start-up.
void cizimekrani() {
    textcolor(10);
    gotoxy(12, 8);
    cprintf("╔"_cp);
    for (int sutun = 13; sutun <= 79; ++sutun) cprintf("═"_cp);
    cprintf("╗"_cp);
    for (int satir = 9; satir <= 48; ++satir) {
        gotoxy(12, satir);
        cprintf("║"_cp);
        gotoxy(80, satir);
        cprintf("║"_cp);
    }
    gotoxy(12, 49);
    cprintf("╚"_cp);
    gotoxy(80, 49);
    cprintf("╝"_cp);
    gotoxy(13, 49);
    for (int sutun = 13; sutun <= 79; ++sutun) cprintf("═"_cp);
    textcolor(15);
    for (int satir = 9; satir <= 48; ++satir) {
        gotoxy(13, satir);
        for (int sutun = 13; sutun <= 79; ++sutun) cprintf("█"_cp);
    }
}

struct yazi {
    int x;
    int y;
    console::format<> metin;
    int renk;
};

// Everything of the fixed screen outside the canvas, in drawing order, on
// black. Swatch k is "[█]" in colour k, column 2 or 6, row 13 + 2 * ((k - 1) / 2).
constexpr std::array<yazi, 31> panel = {{
    {3, 1, "█"_cp, 15},
    {5, 1, "MENÜ"_cp, 3},
    {68, 1, "Çıkış->"_cp, 2},
    {77, 1, "[X]"_cp, 15},
    {35, 5, "- - - -  ÇİZİM - - - -"_cp, 10},
    {1, 9, "-RENKLER-"_cp, 15},
    {2, 13, "[█]"_cp, 1},
    {6, 13, "[█]"_cp, 2},
    {2, 15, "[█]"_cp, 3},
    {6, 15, "[█]"_cp, 4},
    {2, 17, "[█]"_cp, 5},
    {6, 17, "[█]"_cp, 6},
    {2, 19, "[█]"_cp, 7},
    {6, 19, "[█]"_cp, 8},
    {2, 21, "[█]"_cp, 9},
    {6, 21, "[█]"_cp, 10},
    {2, 23, "[█]"_cp, 11},
    {6, 23, "[█]"_cp, 12},
    {2, 25, "[█]"_cp, 13},
    {6, 25, "[█]"_cp, 14},
    {2, 27, "[█->Siyah"_cp, 15},
    {2, 30, "---------"_cp, 14},
    {2, 32, "[█]-SİL"_cp, 15},
    {2, 34, "[█]-BÜYÜK"_cp, 15},
    {2, 35, "    SİL"_cp, 15},
    {2, 37, "---------"_cp, 14},
    {1, 39, "Çizim Ayarı"_cp, 14},
    {1, 41, " [█]   [█]"_cp, 15},
    {1, 43, "Büyük Küçük"_cp, 15},
    {1, 46, "Çizim Demo"_cp, 3},
    {1, 48, "(c) Takım"_cp, 3},
}};

// The side panel stays left of the canvas frame in column 12.
static_assert(std::all_of(panel.begin(), panel.end(), [](const yazi& p) {
    return p.y < 9 || p.x + static_cast<int>(p.metin.text.size()) - 1 <= 11;
}));
static_assert(panel.back().metin.text.size() == 9);

// The first step wipes exactly the box of the pop-up menu, so this alone
// closes the menu.
void secimler() {
    textbackground(0);
    textcolor(0);
    for (int satir = 2; satir <= 22; ++satir) {
        gotoxy(1, satir);
        for (int sutun = 1; sutun <= 11; ++sutun) cprintf("█"_cp);
    }
    for (const yazi& p : panel) {
        gotoxy(p.x, p.y);
        textcolor(p.renk);
        cprintf(p.metin);
    }
}

// ==== Pop-up menu ========================================================

constexpr unsigned hiz = 10; // ms before each step of the menu's drawing

// Interior rows 3 to 20; row 21 follows the highlighted "Ç".
constexpr std::array<console::format<>, 18> menu_satirlari = {{
    "         "_cp, // 3
    "  Yeni   "_cp, // 4
    "         "_cp, // 5
    "  Aç...  "_cp, // 6
    "         "_cp, // 7
    "  Kaydet "_cp, // 8
    "         "_cp, // 9
    "---------"_cp, // 10
    "         "_cp, // 11
    "  İptal  "_cp, // 12
    "---------"_cp, // 13
    "         "_cp, // 14
    "  Çizim  "_cp, // 15
    " Hakkında"_cp, // 16
    "         "_cp, // 17
    "---------"_cp, // 18
    "         "_cp, // 19
    "  ÇIKIŞ  "_cp, // 20
}};

static_assert(std::all_of(menu_satirlari.begin(), menu_satirlari.end(),
                          [](console::format<> f) { return f.text.size() == 9; }));

// One frame of the build-up: the pause comes before the glyph shows.
void adim(int x, int y, console::format<> metin) {
    gotoxy(x, y);
    delay(hiz);
    cprintf(metin);
}

void menu() {
    textcolor(3);
    textbackground(1);
    adim(1, 2, "╔"_cp);
    for (int sutun = 2; sutun <= 10; ++sutun) adim(sutun, 2, "═"_cp);
    adim(11, 2, "╗"_cp);
    for (int satir = 3; satir <= 21; ++satir) {
        adim(1, satir, "║"_cp);
        adim(11, satir, "║"_cp);
    }
    adim(1, 22, "╚"_cp);
    adim(11, 22, "╝"_cp);
    for (int sutun = 2; sutun <= 10; ++sutun) adim(sutun, 22, "═"_cp);
    textcolor(15);
    for (int satir = 3; satir <= 20; ++satir) adim(2, satir, menu_satirlari[satir - 3]);
    // The highlight joins the row just drawn, with no pause of its own; the
    // last row then takes its colours.
    textcolor(10);
    gotoxy(4, 20);
    cprintf("Ç"_cp);
    adim(2, 21, "         "_cp);
}

// ==== Brush painting =====================================================

void kucuk_damga(std::int16_t x2, std::int16_t y2, int renk) {
    gotoxy(x2 + 1, y2 + 1);
    textcolor(renk);
    cprintf("█"_cp);
}

// Seven by five, with the mouse cell in the middle column of the fourth row.
void buyuk_damga(std::int16_t x2, std::int16_t y2, int renk) {
    for (int satir = y2 - 2; satir <= y2 + 2; ++satir) {
        gotoxy(x2 - 2, satir);
        textcolor(renk);
        cprintf("███████"_cp);
    }
}

// Inside these bounds a big stamp just reaches the canvas edges; outside
// them a big brush paints nothing at all.
bool buyuk_damga_sigar(std::int16_t x2, std::int16_t y2) { return x2 > 14 && x2 < 76 && y2 > 10 && y2 < 47; }

// The erasers paint the canvas white and keep their own size; a colour
// (16 gives black) takes the chosen brush.
void damga(std::int16_t x2, std::int16_t y2, std::int16_t renk, std::int16_t cizayar) {
    if (renk == -1) {
        if (buyuk_damga_sigar(x2, y2)) buyuk_damga(x2, y2, 15);
    } else if (renk == 0) {
        kucuk_damga(x2, y2, 15);
    } else if (cizayar == 0) {
        kucuk_damga(x2, y2, renk);
    } else if (buyuk_damga_sigar(x2, y2)) {
        buyuk_damga(x2, y2, renk);
    }
}

// Every canvas cell polls the button, column by column, wherever the mouse is.
void tuval_taramasi(std::int16_t x, std::int16_t y, std::int16_t renk, std::int16_t cizayar) {
    for (std::int16_t x2 = 12; x2 <= 78; ++x2)
        for (std::int16_t y2 = 8; y2 <= 47; ++y2)
            if (sol_tusa_basilimi() == 1 && x == x2 && y == y2) damga(x2, y2, renk, cizayar);
}

// ==== Click targets ======================================================

// Each test polls the left button afresh, and only then compares the mouse
// cell read at the start of the pass.

// The menu mark and, while the menu is open, "Yeni" and "İptal".
void menu_hedefleri(std::int16_t x, std::int16_t y, std::int16_t* menukont) {
    if (sol_tusa_basilimi() == 1 && x == 2 && y == 0) {
        menu();
        *menukont = 1;
    }
    if (*menukont == 1 && sol_tusa_basilimi() == 1 && x >= 3 && x <= 6 && y == 3) {
        *menukont = 0;
        textbackground(0); // the menu left a blue background
        clrscr();
        cizimekrani();
        secimler();
    }
    if (*menukont == 1 && sol_tusa_basilimi() == 1 && x >= 3 && x <= 7 && y == 11) {
        secimler();
        *menukont = 0;
    }
}

enum class ayar : std::uint8_t { cizayar, renk };

struct secim {
    std::int16_t x;
    std::int16_t y;
    ayar hangisi;
    std::int16_t deger;
};

// The panel's blocks, in the order a pass tests them (mouse cells).
constexpr std::array<secim, 19> panel_hedefleri = {{
    {2, 40, ayar::cizayar, 1}, // " [█]   [█]", above "Büyük"
    {8, 40, ayar::cizayar, 0}, // " [█]   [█]", above "Küçük"
    {2, 33, ayar::renk, -1},   // "[█]-BÜYÜK"
    {2, 31, ayar::renk, 0},    // "[█]-SİL"
    {2, 12, ayar::renk, 1},    // blue
    {6, 12, ayar::renk, 2},    // green
    {2, 14, ayar::renk, 3},    // cyan
    {6, 14, ayar::renk, 4},    // red
    {2, 16, ayar::renk, 5},    // magenta
    {6, 16, ayar::renk, 6},    // brown
    {2, 18, ayar::renk, 7},    // light grey
    {6, 18, ayar::renk, 8},    // dark grey
    {2, 20, ayar::renk, 9},    // light blue
    {6, 20, ayar::renk, 10},   // light green
    {2, 22, ayar::renk, 11},   // light cyan
    {6, 22, ayar::renk, 12},   // light red
    {2, 24, ayar::renk, 13},   // light magenta
    {6, 24, ayar::renk, 14},   // yellow
    {2, 26, ayar::renk, 16},   // the white block of "[█->Siyah"
}};

void panel_secimleri(std::int16_t x, std::int16_t y, std::int16_t* renk, std::int16_t* cizayar) {
    for (const secim& h : panel_hedefleri)
        if (sol_tusa_basilimi() == 1 && x == h.x && y == h.y)
            *(h.hangisi == ayar::cizayar ? cizayar : renk) = h.deger;
}

// ==== Main loop ==========================================================

void main() {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t s = 1;
    std::int16_t renk = 16;
    std::int16_t menukont = 0;
    std::int16_t cizayar = 0;

    textmode(64);
    console::set_cursor_shape(2, 0);
    clrscr();
    if (fare_yuklumu() == 0) return;
    fare_sifirla();
    fare_goster();
    fare_tasi(x, y);
    cizimekrani();
    secimler();
    console::put_opened_canvas(); // not on the PC: the canvas of cizim --open

    do {
        fare_koordinat(&x, &y);
        menu_hedefleri(x, y, &menukont);
        panel_secimleri(x, y, &renk, &cizayar);
        tuval_taramasi(x, y, renk, cizayar);
        if (sol_tusa_basilimi() == 1 && x == 77 && y == 0) s = 0;                  // the "X" of "[X]"
        if (menukont == 1 && sol_tusa_basilimi() == 1 && x == 3 && y == 19) s = 0; // the "Ç" of "ÇIKIŞ"
    } while (s != 0);
}

} // namespace cizim

namespace {
// The canvas's cells, in console positions: what --open and --save keep.
[[maybe_unused]] constexpr console::canvas_area tuval{.left = 13, .top = 9, .width = 67, .height = 40};

[[maybe_unused]] constexpr console::about about_cizim{
    console::N_("A drawing program that paints full blocks with the mouse on the PC's 80x50\n"
                "colour text screen, in Turkish.\n"),
    console::N_("The left button acts while it is held: on the canvas it paints; a swatch [█]\n"
                "chooses its colour, [█->Siyah black; [█]-SİL and [█]-BÜYÜK SİL are the small\n"
                "and the big eraser; the blocks above Büyük and Küçük choose the brush; the\n"
                "block left of MENÜ opens the menu (Yeni: a new picture, İptal: close, ÇIKIŞ:\n"
                "quit); the X of [X] quits. It reads no keys; Ctrl-C quits.\n"
                "\n"
                "It needs a terminal of at least 80x50 that reports the mouse: an\n"
                "xterm-compatible terminal, tmux or GNU screen; without one it ends at once\n"
                "with status 1.\n"),
    &tuval,
    console::N_("      --open=FILE  start with the drawing of FILE, a PNG that cizim saved\n"
                "      --save=FILE  save the drawing in FILE as a PNG when cizim ends\n")};
} // namespace

CONSOLE_DRAWING_ENTRY(cizim::main, about_cizim)
