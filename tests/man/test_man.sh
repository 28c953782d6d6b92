#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page, English and Turkish, rendered by man as a reader gets
# it in the C locale (ASCII), in C.UTF-8 and in tr_TR.UTF-8: no warning
# from groff (a glyph the device lacks prints one, and leaves a gap such as
# "face ,"), each option of the synopsis described under the options, and
# the sections a reader looks for.
#
#   tests/man/test_man.sh SOURCE_DIR
set -euo pipefail
src=$1
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The Turkish UTF-8 locale, made for the test when the system lacks it.
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
languages=(C C.UTF-8)
if localedef -i tr_TR -f UTF-8 "$locales/tr_TR.UTF-8" >/dev/null 2>&1 || [ -e "$locales/tr_TR.UTF-8/LC_CTYPE" ]; then
    languages+=(tr_TR.UTF-8)
else
    echo "note: localedef could not make tr_TR.UTF-8 (Debian's locales package): that locale is left out"
fi

# The sections a page must have: English and Turkish names.
declare -A wanted=(
    [en]="NAME SYNOPSIS DESCRIPTION OPTIONS EXIT.STATUS ENVIRONMENT NOTES REPORTING.BUGS AUTHORS COPYRIGHT"
    [tr]="AD ÖZET AÇIKLAMA SEÇENEKLER ÇIKIŞ.DURUMU ORTAM NOTLAR HATA.BİLDİRİMİ YAZARLAR"
)

pages=0
for page in "$src"/man/*.6 "$src"/man/tr/*.6; do
    lang=en
    [[ $page == */man/tr/* ]] && lang=tr
    for l in "${languages[@]}"; do
        pages=$((pages + 1))
        what="$(basename "$(dirname "$page")")/$(basename "$page") under LANG=$l"
        err=$(mktemp)
        text=$(env -i PATH=/usr/bin:/bin LANG="$l" LC_ALL="$l" LOCPATH="$locales" MANWIDTH=80 \
            man -l "$page" 2>"$err") || fail "$what: man ended with status $?"
        [ -s "$err" ] && fail "$what: $(head -3 "$err")"
        rm -f "$err"
        [ -n "$text" ] || { fail "$what: nothing rendered"; continue; }
        if grep -nE '[[:alpha:]] [,.;)]' <<<"$text" | grep -vE '[0-9] [.]|\.\.\.' | grep -q .; then
            fail "$what: a gap before a sign (a glyph left out): $(grep -nE '[[:alpha:]] [,.;)]' <<<"$text" | head -2)"
        fi
        [[ $l == C ]] && LC_ALL=C grep -qP '[^\x00-\x7F]' <<<"$text" && fail "$what: bytes outside ASCII in the C locale"
        for s in ${wanted[$lang]}; do
            grep -qE "^${s//./ }\$" <<<"$text" || [[ $l == C ]] || fail "$what: no section ${s//./ }"
        done
        # Every option of the synopsis is described in the options' section.
        synopsis=$(sed -n '2,/^[^ ]/p' <<<"$(sed -n '/^\(SYNOPSIS\|ÖZET\|OZET\)$/,$p' <<<"$text")" | grep -oE '(^|[[ ])--?[a-z]+' | tr -d '[ ')
        [ -n "$synopsis" ] || fail "$what: no option in the synopsis"
        options=$(sed -n '/^\(OPTIONS\|SEÇENEKLER\|SECENEKLER\)$/,/^[^ ]/p' <<<"$text")
        for o in $synopsis; do
            grep -qE "^       ($o|-[a-z], $o)(\$| )|^       $o, " <<<"$options" || fail "$what: $o of the synopsis is not under the options"
        done
    done
done
# A translated page is as complete as its English one: section for section.
for page in "$src"/man/tr/*.6; do
    english=$src/man/$(basename "$page")
    [[ $(grep -c '^\.S[HS] ' "$page") == $(grep -c '^\.S[HS] ' "$english") ]] ||
        fail "man/tr/$(basename "$page") has $(grep -c '^\.S[HS] ' "$page") sections, the English one $(grep -c '^\.S[HS] ' "$english")"
done
echo "$pages renderings checked"
exit $status
