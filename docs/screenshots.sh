#!/usr/bin/env bash
# Makes the README's pictures from the real program in a real terminal:
# xterm under Xvfb with a CJK font, driven through tmux.
# Needs: xvfb xterm tmux imagemagick fonts-noto-cjk.  Usage: docs/screenshots.sh [build/tovamir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/tovamir}")
work=$(mktemp -d)
display=:77
trap 'kill ${terminal:-} 2>/dev/null || true; tmux kill-server 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb $display -screen 0 1200x800x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1

# Starts the program in a fresh tmux session shown in an xterm.
start() {
  if [[ -n ${terminal:-} ]]; then
    kill "$terminal" 2>/dev/null || true
    tmux kill-server 2>/dev/null || true
    sleep 1
  fi
  tmux -f /dev/null new-session -d -s quiz -x 64 -y 16 "cd $work && TERM=xterm exec $program"
  tmux set-option -t quiz status off
  DISPLAY=$display xterm -fa 'DejaVu Sans Mono' -fd 'Noto Sans Mono CJK SC' -fs 15 \
    -geometry 64x16+0+0 -bg white -fg black -e tmux attach -t quiz &
  terminal=$!
  sleep 2
}
screen_text() { tmux capture-pane -p -t quiz; }
shoot() {
  import -display $display -window root "$work/shot.png"
  convert "$work/shot.png" -crop "$(DISPLAY=$display xwininfo -root -tree | awk '/xterm/ {print $0}' | head -1 | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1)" +repage "$1"
}

# A question answered wrong, then right.
start
tmux send-keys -t quiz 1 Enter
sleep 0.5
question=$(screen_text | grep -E '^[0-9]+ [-+] [0-9]+ =' | head -1)
read -r left op right _ <<<"$question"
[[ $op == "+" ]] && answer=$((left + right)) || answer=$((left - right))
tmux send-keys -t quiz $((answer + 3)) Enter
sleep 0.3
tmux send-keys -t quiz $answer Enter
sleep 0.3
shoot "$here/quiz.png"

# The leaderboard.
printf '100 李小明 95 Lily 88 王芳 86 Tom 79 张伟 72 Ann 0 xxx 0 xxx 0 xxx 0 xxx ' > "$work/ranking.txt"
start
tmux send-keys -t quiz 2 Enter
sleep 0.7
shoot "$here/leaderboard.png"
echo "made $here/quiz.png $here/leaderboard.png"
