#!/usr/bin/env bash
# Makes the README's pictures, docs/quiz.png and docs/leaderboard.png, from
# the real program in a real terminal: xterm under Xvfb with a CJK font,
# showing a tmux session (its own server, on a socket in a temporary folder)
# through which the script reads the screen and types; it polls for what it
# waits for and never sleeps a fixed time. The xterm's own background is dark
# grey, so the bright white is the program's colour scheme; its foreground is
# black, the colour xterm draws the cursor in over the program's cells.
# Needs: xvfb xterm tmux imagemagick x11-utils fonts-noto-cjk fonts-dejavu-core
# Usage: docs/screenshots.sh [PROGRAM]   (default build/tovamir; the tests'
# question reader is taken from tests/question_answer beside it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/tovamir}")
[[ -x $program ]] || { echo "screenshots: no program at $program (make build)" >&2; exit 2; }
answerer=$(dirname "$program")/tests/question_answer
[[ -x $answerer ]] || { echo "screenshots: no $answerer (make build, with GoogleTest)" >&2; exit 2; }
for tool in Xvfb xterm tmux import convert xwininfo; do
  command -v "$tool" >/dev/null || {
    echo "screenshots: $tool is missing; install xvfb xterm tmux imagemagick x11-utils fonts-noto-cjk fonts-dejavu-core" >&2
    exit 2
  }
done
[[ -n $(fc-list 'Noto Sans Mono CJK SC' family) ]] || { echo "screenshots: install fonts-noto-cjk" >&2; exit 2; }

work=$(mktemp -d)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX TMUX_PANE
# Each start has a server of its own, so that none meets one still stopping.
starts=0
tm() { tmux -S "$work/tmux$starts.sock" -f /dev/null "$@"; }
stop_terminal() {
  if [[ -n ${terminal:-} ]]; then
    kill "$terminal" 2>/dev/null || true
    wait "$terminal" 2>/dev/null || true
    terminal=
  fi
  tm kill-server 2>/dev/null || true
}
finish() {
  stop_terminal
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Polls (20 ms steps, 10 s at most) until a command succeeds.
poll() {
  local tries=500
  until "$@"; do
    ((--tries)) || { echo "screenshots: gave up waiting for: $*" >&2; return 1; }
    sleep 0.02
  done
}

# Xvfb on a free display, which it names on the descriptor once it is ready.
Xvfb -displayfd 3 -screen 0 1200x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_ready() { grep -q '^[0-9]' "$work/display"; }
poll display_ready
export DISPLAY=:$(head -1 "$work/display")

screen_has() { grep -qE "$1" <<<"$(tm capture-pane -p -t quiz)"; }
window_id() { xwininfo -name tovamir-screenshot 2>/dev/null | awk '/Window id:/ {print $4}'; }
window_up() { [[ -n $(window_id) ]]; }
client_attached() { [[ -n $(tm list-clients -t quiz 2>/dev/null) ]]; }

# Starts the program in a fresh tmux session, in a folder of its own, shown
# in an xterm; returns once the menu is on the screen.
start() {
  stop_terminal
  starts=$((starts + 1))
  tm new-session -d -s quiz -x 64 -y 16 -c "$work/run" "exec '$program'"
  tm set-option -t quiz status off
  xterm -title tovamir-screenshot -fa 'DejaVu Sans Mono' -fd 'Noto Sans Mono CJK SC' -fs 15 \
    -geometry 64x16+0+0 -b 0 -fg black -bg '#202020' -xrm 'XTerm*cursorBlink: false' \
    -e tmux -u -S "$work/tmux$starts.sock" attach -t quiz &
  terminal=$!
  poll window_up
  poll client_attached
  poll screen_has '请选择：$'
}
# Shoots the xterm window into $1 once two shots 100 ms apart agree, so that
# it shows all that tmux sent it.
shoot() {
  local window tries=50
  window=$(window_id)
  import -window "$window" "ppm:$work/shot.ppm"
  while sleep 0.1; do
    import -window "$window" "ppm:$work/again.ppm"
    if cmp -s "$work/shot.ppm" "$work/again.ppm"; then
      convert "$work/shot.ppm" -strip "$1"
      return
    fi
    mv "$work/again.ppm" "$work/shot.ppm"
    ((--tries)) || { echo "screenshots: the window never held still" >&2; return 1; }
  done
}

mkdir "$work/run"

# A question answered wrong, then right: shot in the second the program
# pauses after the verdict, and checked to be still on screen after.
start
tm send-keys -t quiz 1 Enter
poll screen_has '^[0-9]+ [-+] [0-9]+ = *$'
# The tests' own question reader; -N keeps the blank after " = ".
answer=$("$answerer" <<<"$(tm capture-pane -p -N -t quiz)")
tm send-keys -t quiz $((answer + 3)) Enter
poll screen_has '回答错误'
tm send-keys -t quiz "$answer" Enter
poll screen_has '回答正确'
shoot "$work/quiz.png"
screen_has '回答正确' || { echo "screenshots: the verdict was gone before the shot" >&2; exit 1; }

# The leaderboard.
printf '100 李小明 95 Lily 88 王芳 86 Tom 79 张伟 72 Ann 0 xxx 0 xxx 0 xxx 0 xxx ' >"$work/run/ranking.txt"
start
tm send-keys -t quiz 2 Enter
poll screen_has '输入任意字返回'
shoot "$work/leaderboard.png"

mv "$work/quiz.png" "$work/leaderboard.png" "$here/"
echo "made $here/quiz.png $here/leaderboard.png"
