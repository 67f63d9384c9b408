#!/usr/bin/env bash
# Checks in xterm under Xvfb, with xterm's own alternate screen and no tmux
# between, that the program hands the window back pixel for pixel. The xterm
# (80x24, light grey on dark grey, so that the program's black on white and
# any colour left behind show) runs bash, which prints 60 coloured lines, and
# the pupil types ./tovamir. As in tests/terminal_check.sh, a wrapper of that
# name that writes nothing to the screen marks the moment the program starts
# and the moment it has ended (by the window's title, which xterm handles in
# order with the program's output) and holds still at each. There the window
# is shot twice: as it stands, and scrolled back half a page (Shift-PageUp)
# into the scrollback. After the program the two shots must be identical to
# the ones before it (ImageMagick compare -metric AE: 0 pixels differ), and
# once the shell's next prompt is drawn, the window must be identical to the
# one after a first round that ran /bin/true in the program's place (so that
# a prompt in colours the program left behind shows).
#
# Rounds: 3 at the menu; Ctrl-D at the menu.
#
# Usage: tests/xterm_check.sh [PROGRAM]   (default build/tovamir)
# XTERM_CHECK_KEEP=DIR keeps the shots (PNG) in DIR.
# Needs: xvfb xterm xdotool imagemagick fonts-dejavu-core (fonts-noto-cjk for
# the CJK glyphs; without it they are drawn as boxes, the same before and
# after).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/tovamir}")
[[ -x $program ]] || { echo "xterm check: no program at $program" >&2; exit 2; }

work=$(mktemp -d)
home=$work/home
mkdir "$home"
stop_terminal() {
  if [[ -n ${terminal:-} ]]; then
    kill "$terminal" 2>/dev/null || true
    wait "$terminal" 2>/dev/null || true
    terminal=
  fi
}
finish() {
  stop_terminal
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null
  if [[ -n ${XTERM_CHECK_KEEP:-} ]]; then
    mkdir -p "$XTERM_CHECK_KEEP"
    for shot in "$work"/*.ppm; do
      [[ -e $shot ]] && convert "$shot" "$XTERM_CHECK_KEEP/$(basename "$shot" .ppm).png"
    done
  fi
  rm -rf "$work"
}
trap finish EXIT

source "$here/terminal_session.sh"

# Xvfb on a free display, which it names on the descriptor once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_ready() { grep -q '^[0-9]' "$work/display"; }
poll display_ready || { cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=:$(head -1 "$work/display")
export LANG=C.UTF-8 LC_ALL=C.UTF-8

title_is() { [[ $(xdotool getwindowname "$window" 2>/dev/null) == "$1" ]]; }
# Shoots the window into $1 once two shots in a row agree, so that xterm has
# drawn all it was given.
shoot() {
  local tries=100
  import -window "$window" "ppm:$1"
  while sleep 0.03; do
    import -window "$window" "ppm:$work/again.ppm"
    cmp -s "$1" "$work/again.ppm" && return
    mv "$work/again.ppm" "$1"
    ((--tries)) || return 1
  done
}
# Shoots the window as it stands and scrolled back half a page: $1.ppm,
# $1-back.ppm.
shoot_both() {
  shoot "$work/$1.ppm"
  xdotool key --clearmodifiers shift+Prior
  shoot "$work/$1-back.ppm"
  xdotool key --clearmodifiers shift+Next
  shoot "$work/$1-again.ppm"
  cmp -s "$work/$1.ppm" "$work/$1-again.ppm" || reasons+=("Shift-PageDown did not bring back the view of $1")
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

round=0
# Runs one round of PROGRAM, typing KEYS at its menu (none: no menu awaited).
run_round() {
  local program=$1 keys=$2 name=r$((++round)) count
  reasons=()
  stop_terminal
  write_wrapper "$program"
  rm -f "$work/status" "$home/ranking.txt"
  (cd "$home" && exec xterm -geometry 80x24+0+0 -fa 'DejaVu Sans Mono' -fd 'Noto Sans Mono CJK SC' -fs 11 \
    -fg '#d0d0d0' -bg '#202020' -xrm 'XTerm*saveLines: 1000' -xrm 'XTerm*cursorBlink: false' \
    -title xterm-check -e bash --rcfile "$work/rc" --noprofile -i) &
  terminal=$!
  window=$(timeout 10 xdotool search --sync --name '^(xterm-check|prompt)$' | head -1) || true
  [[ -n $window ]] || { reasons+=("no xterm window"); return; }
  poll title_is prompt || { reasons+=("the shell gave no prompt"); return; }
  timeout 10 xdotool windowfocus --sync "$window" || { reasons+=("the xterm took no focus"); return; }
  xdotool type --delay 5 ./tovamir
  xdotool key Return
  poll title_is started || { reasons+=("the command did not start"); return; }
  shoot_both "$name-before"
  echo >"$work/go"
  if [[ -n $keys ]]; then
    # The menu: the window changes and then holds still.
    local tries=50
    until shoot "$work/$name-menu.ppm" && ! cmp -s "$work/$name-menu.ppm" "$work/$name-before.ppm"; do
      ((--tries)) || { reasons+=("the program showed nothing"); return; }
    done
    xdotool key $keys
  fi
  poll title_is ended || { reasons+=("the program did not end"); return; }
  shoot_both "$name-after"
  [[ $(cat "$work/status") == 0 ]] || reasons+=("exit status $(cat "$work/status"), not 0")
  echo >"$work/go"
  poll title_is prompt || { reasons+=("no prompt after the program"); return; }
  shoot "$work/$name-prompt.ppm"
  if [[ $name != r1 ]]; then
    count=$(differing "$work/r1-prompt.ppm" "$work/$name-prompt.ppm")
    [[ $count == 0 ]] || reasons+=("the next prompt: $count pixels differ from the prompt after /bin/true")
  fi
  for view in "" -back; do
    count=$(differing "$work/$name-before$view.ppm" "$work/$name-after$view.ppm")
    [[ $count == 0 ]] || reasons+=("${view:+scrolled back: }$count pixels differ from before the program started")
  done
  stop_terminal
}

# The first round runs /bin/true in the program's place: the window the
# shell shows after a program that changed nothing, which the others must
# match once their prompt is back.
run_round /bin/true ""
if ((${#reasons[@]})); then
  echo "FAIL: the round with /bin/true"
  printf '  %s\n' "${reasons[@]}"
  exit 1
fi
names=("3 at the menu" "Ctrl-D at the menu")
keys=("3 Return" "ctrl+d")
passed=0 failed=0
for index in "${!names[@]}"; do
  run_round "$program" "${keys[index]}"
  report_round "${names[index]}" "the window and its scrollback pixel-identical to before"
done
echo "xterm: $passed passed, $failed failed"
((failed == 0))
