// SPDX-License-Identifier: GPL-2.0-or-later
// reelmatik: a slot machine for the PC text console, played with the
// keyboard. An opening in the 40-column mode, then the play screen in 80x25
// colour: the machine on the left, a five-item menu and the money on the
// right. Every position, colour, delay and text below is the screen's own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "console/entry.hpp"

namespace reelmatik {

using console::clrscr;
using console::cprintf;
using console::delay;
using console::getch;
using console::gotoxy;
using console::kbhit;
using console::printf;
using console::rand;
using console::set_cursor_shape;
using console::srand;
using console::textbackground;
using console::textcolor;
using console::textmode;
using console::time;
using namespace cp857::literals;

using text = console::format<>;

/* ==== State: the money, in whole lira =================================== */

std::int16_t para = 16;     // money in hand
std::int16_t harcanan = 0;  // total spent on spins
std::int16_t kazanilan = 0; // total won

namespace {

// The sums are 16-bit, as on the PC, and nothing bounds them; a long run of
// wins must neither wrap a sum into the negative nor overflow, so every change
// stops at the ends of the 16-bit range (in play only 32767 can be reached:
// a stake is taken only while at least 2 are in hand).
void ekle(std::int16_t& toplam, int miktar) {
    toplam = static_cast<std::int16_t>(std::clamp(toplam + miktar, -32768, 32767));
}

} // namespace

/* ==== Menu ============================================================== */

namespace {

// Each item 24 characters, at column 52 of row 4 plus its number.
constexpr std::array<text, 5> secenekler = {
    "->      ÇALIŞTIR      <-"_cp, // 0 spin
    "->    Yeniden Başla   <-"_cp, // 1 start again
    "-> Oyun Nasıl Oynanır <-"_cp, // 2 how to play
    "->        YAPIM       <-"_cp, // 3 credits
    "->        ÇIKIŞ       <-"_cp, // 4 exit
};

// Draws item `s` in the current colours; a selection outside the menu (-1
// before the first arrow key) draws nothing.
void secenek(int s) {
    if (s < 0 || s > 4) return;
    gotoxy(52, 4 + s);
    cprintf(secenekler[static_cast<std::size_t>(s)]);
}

// Up and Down wrap around the five items; from -1, Up gives 4 and Down 0.
void ok(std::int16_t* secimptr, std::int8_t tus) {
    if (tus == 72) *secimptr = *secimptr <= 0 ? 4 : static_cast<std::int16_t>(*secimptr - 1);
    if (tus == 80) *secimptr = *secimptr >= 4 ? 0 : static_cast<std::int16_t>(*secimptr + 1);
}

} // namespace

// The items take the current attribute: the light green on blue that
// makinaciz leaves. No item is highlighted.
void menu() {
    for (int s = 0; s <= 4; ++s) secenek(s);
}

// Reads keys until Enter. Every key read repaints the item it left in the
// normal colours and highlights the current one, so even a key that moves
// nothing shows the highlight. An extended key's second code is the one
// tested for Enter.
void hareket(std::int16_t* secimptr) {
    std::int8_t tus = 0;
    std::int8_t eskisecenek = 0;
    while (tus != 13) {
        if (!kbhit()) continue;
        tus = static_cast<std::int8_t>(getch());
        eskisecenek = static_cast<std::int8_t>(*secimptr);
        if (tus == 0) {
            tus = static_cast<std::int8_t>(getch());
            ok(secimptr, tus);
        }
        textcolor(10);
        textbackground(1);
        secenek(eskisecenek);
        textcolor(10);
        textbackground(4);
        secenek(*secimptr);
    }
}

/* ==== Play screen ======================================================= */

namespace {

// The frame is drawn with printf, one cell at a time, so it keeps the
// light green on blue of the clear.
void karakter(int x, int y, text kod) {
    gotoxy(x, y);
    printf(kod);
}

// Edges first, then the dividers, then the junctions over them. Column 80
// and the bottom-right cell stay untouched, so the screen never scrolls.
void cerceve() {
    for (int x = 2; x <= 78; ++x) karakter(x, 1, "═"_cp);
    karakter(79, 1, "╗"_cp);
    for (int y = 2; y <= 24; ++y) karakter(79, y, "║"_cp);
    karakter(79, 25, "╝"_cp);
    for (int x = 78; x >= 2; --x) karakter(x, 25, "═"_cp);
    karakter(1, 25, "╚"_cp);
    for (int y = 24; y >= 2; --y) karakter(1, y, "║"_cp);
    karakter(1, 1, "╔"_cp);
    karakter(50, 1, "╦"_cp);
    for (int y = 2; y <= 24; ++y) karakter(50, y, "║"_cp);
    karakter(50, 25, "╩"_cp);
    karakter(50, 14, "╠"_cp);
    for (int x = 51; x <= 78; ++x) karakter(x, 14, "═"_cp);
    karakter(79, 14, "╣"_cp);
}

// One row of the machine, from column 14, in the current colours.
void govde(int y, text satir) {
    gotoxy(14, y);
    cprintf(satir);
}

void makinagovdesi() {
    govde(3, "███████████████████████"_cp);
    gotoxy(14, 4);
    cprintf("█     %c %c %c %c %c %c     █"_cp, 1, 2, 3, 4, 5, 6);
    govde(5, "███████████████████████"_cp);
    govde(6, "██     ██     ██     ██"_cp);
    govde(7, "██     ██     ██     ██"_cp);
    govde(8, "██     ██     ██     ██"_cp);
    govde(9, "███████████████████████"_cp);
    govde(10, "███████████████████████"_cp);
    govde(11, "███████████████████████"_cp);
    govde(12, "██                   ██"_cp);
    govde(13, "██                   ██"_cp);
    govde(14, "███████████████████████"_cp);
    govde(15, "███████████████████████"_cp);
    govde(16, "███████████L->██    ███"_cp);
    govde(17, "███████████████████████"_cp);
    govde(18, "███████████████████████"_cp);
    govde(19, "███████████████████████"_cp);
    govde(20, "███████████████████████"_cp);
}

} // namespace

// The frame and the status panel, all with printf over a light green on
// blue clear. Each number starts at column 66, right after the colon.
void ekran() {
    textbackground(1);
    textcolor(10);
    clrscr();
    cerceve();
    gotoxy(55, 17);
    printf("PARA      :%d   TL"_cp, para);
    gotoxy(55, 19);
    printf("HARCANAN  :%d   TL"_cp, harcanan);
    gotoxy(55, 21);
    printf("KAZANILAN :%d   TL"_cp, kazanilan);
}

// The machine in light cyan, then in light green the reel placeholders and,
// while a spin cannot be paid, the notice in the message window. The
// placeholders leave light green in the symbol cells for the spin.
void makinaciz() {
    textcolor(11);
    makinagovdesi();
    textcolor(10);
    gotoxy(18, 7);
    cprintf("-"_cp);
    gotoxy(25, 7);
    cprintf("-"_cp);
    gotoxy(32, 7);
    cprintf("-"_cp);
    if (para < 2) {
        gotoxy(16, 12);
        cprintf("      Makine       "_cp);
        gotoxy(16, 13);
        cprintf(" 2L 'la Çalışır..  "_cp);
    }
}

/* ==== Spin ============================================================== */

namespace {

// Turns one reel in its symbol cell at (kolon, 7), with the reel's own
// locals: two fast cycles of the codes 0 to 6, at 30 and then 100 ms a
// frame, then the stopping run from 0 up to the symbol at 250 ms a frame.
// Each frame waits first and writes after, with printf, so the glyphs take
// the light green on blue that the "-" placeholder left in the cell.
void makara(int kolon, std::int16_t sembol, std::int16_t& hiz, std::int16_t& devir, std::int16_t& kare,
            std::int16_t& durus) {
    hiz = 30;
    for (devir = 0; devir < 2; ++devir) {
        for (kare = 0; kare <= 6; ++kare) {
            gotoxy(kolon, 7);
            delay(static_cast<unsigned>(hiz));
            printf("%c"_cp, kare);
        }
        hiz = static_cast<std::int16_t>(hiz + 70);
    }
    for (durus = 0; durus <= sembol; ++durus) {
        gotoxy(kolon, 7);
        delay(250);
        printf("%c"_cp, durus);
    }
}

// The outcome: two lines in the message window and the amount in the payout
// slot right of "L->".
void sonuc(text ust, text alt, text odeme) {
    textbackground(1);
    textcolor(10);
    gotoxy(16, 12);
    cprintf(ust);
    gotoxy(16, 13);
    cprintf(alt);
    gotoxy(30, 16);
    cprintf(odeme);
}

} // namespace

// One spin. The generator is seeded from the clock's seconds at every spin;
// a spin turns for more than four seconds, so no two spins share a seed.
// A pair pays through both the loss and the pair test: the stake goes, then
// 4 come back, and the pair's texts overwrite the loss's.
void sayibul() {
    std::int16_t a, b, c;
    std::int16_t hiz1, hiz2, hiz3;
    std::int16_t x, y, z;
    std::int16_t xx, yy, zz;
    std::int16_t xxx, yyy, zzz;
    srand(static_cast<unsigned>(time() & 0xFFFF));
    a = static_cast<std::int16_t>(rand() % 6 + 1);
    b = static_cast<std::int16_t>(rand() % 6 + 1);
    c = static_cast<std::int16_t>(rand() % 6 + 1);
    gotoxy(66, 17);
    printf("%d   TL"_cp, para);
    makara(18, a, hiz1, x, xx, xxx);
    makara(25, b, hiz2, y, yy, yyy);
    makara(32, c, hiz3, z, zz, zzz);
    if (a == b && b == c) {
        sonuc(" ! ! Tebrikler ! ! "_cp, "     KAZANDINIZ    "_cp, "100L"_cp);
        ekle(para, 100);
        ekle(kazanilan, 100);
    }
    if (!(a == b && b == c)) {
        sonuc("    T e k r a r    "_cp, "      DENEYİN      "_cp, " 0 L"_cp);
        ekle(para, -2);
        ekle(harcanan, 2);
    }
    if ((a == b || b == c) && a != c) {
        sonuc("    T e k r a r    "_cp, "      DENEYİN      "_cp, "  2L"_cp);
        ekle(para, 4);
        ekle(kazanilan, 2);
    }
    getch(); // any key; an arrow's second code is left for the menu
}

/* ==== Help and credits ================================================== */

namespace {

// A line that rises from row 25 to its final row: drawn 1 ms into each step,
// erased 100 ms later with printf (the characters go, the colours stay), and
// drawn once more on the final row, where it stays.
struct yukselis {
    int renk;
    int kolon;
    text yazi;
    int silme_kolonu;
    text silgi;
    int son_satir;
};

void yukselt(const yukselis& s, std::int16_t& y, std::int16_t& yy) {
    for (yy = 25, y = 25; y > s.son_satir - 1; --yy, --y) {
        textcolor(s.renk);
        gotoxy(s.kolon, y);
        delay(1);
        cprintf(s.yazi);
        gotoxy(s.silme_kolonu, yy);
        delay(100);
        printf(s.silgi);
    }
    gotoxy(s.kolon, s.son_satir);
    cprintf(s.yazi);
}

// The makers: this project's own team. The layout is made for these lengths:
// 5 capitals, 12 characters, 21 characters, 8 digits.
constexpr yukselis isim = {10, 18, "TAKIM"_cp, 17, "       "_cp, 7};
constexpr std::array<yukselis, 5> jenerik = {{
    {4, 35, "YAPIM"_cp, 35, "     "_cp, 6},
    {2, 32, "Proje Takımı"_cp, 32, "            "_cp, 8},
    {4, 35, "e-mail:"_cp, 35, "       "_cp, 11},
    {2, 28, "reelmatik@example.com"_cp, 28, "                      "_cp, 13},
    {4, 36, "icq:"_cp, 36, "     "_cp, 16},
}};
constexpr std::string_view icq = "12345678";

// Rolls the number in over its blue dashes: each column counts 0 to 9 once,
// then 0 up to its own digit, where it stays.
void numara(std::int16_t& i) {
    for (int k = 0; k < 8; ++k) {
        const int kolon = 34 + k;
        const int rakam = icq[static_cast<std::size_t>(k)] - '0';
        for (i = 0; i <= 9; ++i) {
            gotoxy(kolon, 18);
            delay(15);
            cprintf("%d"_cp, i);
        }
        for (i = 0; i <= rakam; ++i) {
            gotoxy(kolon, 18);
            delay(15);
            cprintf("%d"_cp, i);
        }
    }
}

} // namespace

// The rules, with printf over a light green on red clear. The line breaks
// and doubled blanks are part of the page.
void nasiloynanir() {
    textbackground(4);
    textcolor(10);
    clrscr();
    gotoxy(10, 6);
    printf("-- Oyun Nasıl Oynanır? --"_cp);
    gotoxy(10, 9);
    printf("Bu oyun,adı 'Slot Game' olarak bilinen bir şans"_cp);
    printf(" oyunudur.Oyunu \n     oynamak ve kuralları çok"_cp);
    printf(" basittir.Ok tuşları ile çalıştırı seçerek \n"_cp);
    printf("     makineyi çalıştırın..Makinede 6 değişik şekil"_cp);
    printf(" bulunmaktadır. Oyuna\n     16L  ile  başlarsınız."_cp);
    printf(" Eğer  3 aynı  şekil yan  yana durursa  100L\n"_cp);
    printf("     2 aynı şekil yan yana durursa 4L kazanırsınız."_cp);
    printf("Makine 2L'la çalışır\n     ve en az 2L 'niz "_cp);
    printf("olduğu sürece oyuna devam edebilirsiniz...\n\n"_cp);
    printf("          İyi Eğlenceler..."_cp);
    getch();
}

// The credits on black: five rising lines, each through rows below the
// lines already standing, then the number rolled in over blue dashes.
void yapim() {
    std::int16_t y1, y2, y3, y4, y5;
    std::int16_t yy1, yy2, yy3, yy4, yy5;
    std::int16_t i;
    textbackground(0);
    textcolor(2);
    clrscr();
    yukselt(jenerik[0], y1, yy1);
    yukselt(jenerik[1], y2, yy2);
    yukselt(jenerik[2], y3, yy3);
    yukselt(jenerik[3], y4, yy4);
    yukselt(jenerik[4], y5, yy5);
    textcolor(1);
    gotoxy(34, 18);
    cprintf("--------"_cp);
    textcolor(10);
    numara(i);
    getch();
}

/* ==== Opening =========================================================== */

namespace {

// One letter of the title turns white, then back to green.
void parla(int kolon, text harf, std::int16_t hiz) {
    textcolor(15);
    gotoxy(kolon, 10);
    delay(static_cast<unsigned>(hiz));
    cprintf(harf);
    textcolor(2);
    gotoxy(kolon, 10);
    delay(static_cast<unsigned>(hiz));
    cprintf(harf);
}

} // namespace

// In the 40-column mode, on the start-up background (only foregrounds are
// set): the green title flashes letter by letter, the name rises and wipes
// the title as it passes row 10, and a face winks below it. Reads no keys.
void giris() {
    std::int16_t hiz, y1, yy1;
    clrscr();
    textmode(0);
    clrscr();
    set_cursor_shape(2, 0);
    hiz = 250;
    gotoxy(17, 10);
    textcolor(2);
    delay(1000);
    cprintf("S L O T"_cp);
    parla(17, "S"_cp, hiz);
    parla(19, "L"_cp, hiz);
    parla(21, "O"_cp, hiz);
    parla(23, "T"_cp, hiz);
    yukselt(isim, y1, yy1);
    textcolor(15);
    gotoxy(20, 9);
    delay(400);
    cprintf(";"_cp);
    gotoxy(21, 9);
    delay(400);
    cprintf(")"_cp);
    gotoxy(22, 9);
    delay(1000);
    cprintf(" "_cp);
}

/* ==== Main loop ========================================================= */

namespace {

// The redraw point draws the play screen at once; the clear point clears
// once more before it.
enum class devam { yeniden_ciz, temizle, son };

// Carries out the item chosen and says where the loop goes on. The notices
// are printf'd into row 10 of the menu panel, in the play screen's colours.
devam uygula(std::int16_t secim) {
    switch (secim) {
    case 0:
        if (para >= 2) sayibul();
        return devam::yeniden_ciz;
    case 1:
        clrscr();
        para = 16;
        harcanan = 0;
        kazanilan = 0;
        return devam::yeniden_ciz;
    case 2:
        gotoxy(57, 10);
        printf("Oyun Nasıl Oynanır"_cp);
        delay(1000);
        nasiloynanir();
        return devam::temizle;
    case 3:
        gotoxy(57, 10);
        printf("OYUNUN YAPIMCISI"_cp);
        delay(1000);
        yapim();
        return devam::temizle;
    case 4:
        gotoxy(58, 10);
        printf("Byeeeeeeee..."_cp);
        delay(1000);
        return devam::son;
    default: return devam::yeniden_ciz; // Enter before any arrow key
    }
}

} // namespace

// The opening, then the play screen over and over until the exit item. The
// game restores nothing on the way out: the last picture, the mode and the
// hidden cursor stay (the process entry gives the terminal its settings back).
void main() {
    std::int16_t secim;
    giris();
    textmode(3);
    set_cursor_shape(2, 0);
    secim = -1;
    for (devam nokta = devam::temizle; nokta != devam::son; nokta = uygula(secim)) {
        if (nokta == devam::temizle) clrscr();
        ekran();
        makinaciz();
        menu();
        hareket(&secim);
    }
}

} // namespace reelmatik

namespace {
[[maybe_unused]] constexpr console::about about_reelmatik{
    console::N_("A three-reel slot machine played with the keyboard on the PC's 80x25 colour\n"
                "text screen, in Turkish, after an animated opening in the 40-column mode.\n"),
    console::N_("Keys: Up and Down move the menu's highlight, Enter carries out the highlighted\n"
                "item (spin, start again, how to play, credits, exit), any key ends a spin's\n"
                "result, the help page or the credits; Ctrl-C quits, Ctrl-Z suspends.\n"
                "The menu is drawn without its highlight: the first Up or Down already moves\n"
                "it from the last choice, and any other key shows it in place.\n"
                "\n"
                "It needs a colour terminal of at least 80x25: an xterm-compatible one, the\n"
                "Linux console, tmux or GNU screen.\n")};
} // namespace

CONSOLE_PROGRAM_ENTRY(reelmatik::main, about_reelmatik)
