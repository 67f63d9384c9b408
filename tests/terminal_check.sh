#!/usr/bin/env bash
# Checks in tmux, a real terminal emulator, that the program hands the terminal
# back as it found it. A bash in an 80x24 pane prints 60 coloured lines (so
# that its scrollback holds lines), then the pupil types ./tovamir. A wrapper
# of that name, which writes nothing to the screen, marks the moment the
# program starts and the moment it has ended, and holds still at each; the
# pane is captured there with its whole scrollback and its colours
# (capture-pane -p -e -S -) and its cursor. The two must be identical, byte
# for byte, and the prompt that follows must stand on the cursor's line in
# the terminal's own colours. The wrapper marks each moment by setting the
# pane's title, which tmux handles in order with the program's output, so the
# capture comes after every byte the program wrote; the checks poll the pane,
# they never sleep a fixed time. While the program runs, its menu must be on
# the alternate screen, black on bright white.
#
# Rounds: 3 at the menu; Ctrl-D at the menu; Ctrl-D at a question; the
# leaderboard and back, then 3. The leaderboard's names hold Chinese
# characters, a combining mark, stray bytes, which tmux gives no column, and
# characters that reorder text: every row's score must start in column 19,
# as the plain rows' do. Then Ctrl-C, which hands nothing back: in a tmux pane
# "reset" leaves the quiz's screen, "tput rmcup; tput sgr0" brings the
# shell's screen and colours back.
#
# Usage: tests/terminal_check.sh [PROGRAM]   (default build/tovamir)
#        tests/terminal_check.sh --controls
# --controls runs the check against stand-ins that get the hand-back wrong
# (erase the scrollback, leave the colours, stay on the alternate screen,
# write after leaving it, the program before the alternate screen) and
# passes only if the screen comparison catches every one of them.
# TERMINAL_CHECK_KEEP=DIR keeps the captures in DIR.
# Needs: tmux.
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)

controls=false
if [[ ${1:-} == --controls ]]; then
  controls=true
  shift
fi
program=$(realpath "${1:-$here/../build/tovamir}")
$controls || [[ -x $program ]] || { echo "terminal check: no program at $program" >&2; exit 2; }

work=$(mktemp -d)
socket=$work/tmux.sock
home=$work/home
mkdir "$home"
unset TMUX TMUX_PANE
tm() { tmux -S "$socket" -f /dev/null "$@"; }
# TERMINAL_CHECK_KEEP=DIR keeps the captures there, one folder a round.
finish() {
  tm kill-server 2>/dev/null || true
  if [[ -n ${TERMINAL_CHECK_KEEP:-} ]]; then
    mkdir -p "$TERMINAL_CHECK_KEEP"
    cp -r "$work"/r* "$TERMINAL_CHECK_KEEP"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

source "$here/terminal_session.sh"
title_is() { [[ $(tm display-message -p -t "$session" '#{pane_title}') == "$1" ]]; }
cursor() { tm display-message -p -t "$session" '#{cursor_x},#{cursor_y},#{alternate_on}'; }
# (Captured first: grep -q ending early would fail the pipe.)
screen_has() { grep -qE "$1" <<<"$(tm capture-pane -p -t "$session")"; }
screen_lacks() { ! grep -qE "$1" <<<"$(tm capture-pane -p -t "$session")"; }
capture() { tm capture-pane -p -e -S - -t "$session" >"$1"; cursor >>"$1"; }
show() { cat -v "$1" | sed 's/^/    /'; }
# The first lines of the differences between two captures, made visible.
differences() { diff <(cat -v "$1") <(cat -v "$2") | head -n "$3" | sed 's/^/    /' || true; }

menu='请选择：$'
# The pupil's part of each round, from the first menu to the end.
keys_quit() { poll screen_has "$menu" && tm send-keys -t "$session" 3 Enter; }
keys_eof() { poll screen_has "$menu" && tm send-keys -t "$session" C-d; }
keys_question() {
  poll screen_has "$menu" && tm send-keys -t "$session" 1 Enter &&
    poll screen_has '^[0-9]+ [-+] [0-9]+ = *$' && tm send-keys -t "$session" C-d
}
# Ten names, one a row, scores 90 down to 81: ASCII, Chinese (two columns a
# character), e and a combining acute accent, stray bytes (0xFF; a lead byte
# without its continuation; 0x80), U+202E and the isolates U+2066, U+2069.
odd_board() {
  printf '90 Lily 89 \xe6\x9d\x8e\xe5\xb0\x8f\xe6\x98\x8e 88 e\xcc\x81 87 a\xffb 86 \xe6\x9dx '
  printf '85 \x80z 84 \xe2\x80\xaeabc 83 \xe2\x81\xa6x\xe2\x81\xa9 82 Zoe 81 Ann '
}
# Every row of the listing on the screen has its score at column 19: the
# place takes 3 columns, the name 15. The capture gives each character once,
# a wide one too, and nothing for a byte tmux shows as nothing, so the width
# in front of the score is what wc -L counts in it.
rows_line_up() {
  local rows row width lined=0
  rows=$(tm capture-pane -p -t "$session" | grep -E '^(10|[1-9]) ' | sed -E 's/[0-9]+$//')
  while IFS= read -r row; do
    width=$(printf '%s' "$row" | wc -L)
    if ((width != 18)); then
      reasons+=("the score of the listing's row \"$(cat -v <<<"$row")\" starts at column $((width + 1)), not 19")
    fi
    lined=$((lined + 1))
  done <<<"$rows"
  ((lined == 10)) || reasons+=("the listing showed $lined rows, not 10")
}
keys_board() {
  odd_board >"$home/ranking.txt"
  poll screen_has "$menu" && tm send-keys -t "$session" 2 Enter &&
    poll screen_has '输入任意字返回' && rows_line_up && tm send-keys -t "$session" x Enter &&
    poll screen_lacks '输入任意字返回' && poll screen_has "$menu" &&
    tm send-keys -t "$session" 3 Enter
}

# Runs one round; fills reasons (empty when it passed) and sets
# screen_failed when the comparison of the screens failed.
round=0
run_round() {
  local keys=$1 dir
  round=$((round + 1))
  session=r$round
  dir=$work/$session
  mkdir "$dir"
  reasons=()
  screen_failed=false
  rm -f "$work/status" "$home/ranking.txt"
  tm new-session -d -s "$session" -x 80 -y 24 -c "$home" "exec bash --rcfile '$work/rc' --noprofile -i"
  if ! poll title_is prompt; then
    reasons+=("the shell gave no prompt")
    return
  fi
  tm send-keys -t "$session" ./tovamir Enter
  if ! poll title_is started; then
    reasons+=("the command did not start")
    return
  fi
  capture "$dir/before"
  echo >"$work/go"
  # The program's own screen: the menu, on the alternate screen, black
  # (SGR 30) on bright white (SGR 107).
  if poll screen_has "$menu"; then
    [[ $(tm display-message -p -t "$session" '#{alternate_on}') == 1 ]] ||
      reasons+=("the menu is not on the alternate screen")
    tm capture-pane -p -e -t "$session" >"$dir/menu"
    grep -qE $'\e\\[([0-9;]*;)?30[;m]' "$dir/menu" && grep -qE $'\e\\[([0-9;]*;)?107[;m]' "$dir/menu" ||
      reasons+=("the menu is not black on bright white")
  fi
  if ! "$keys"; then
    reasons+=("the program did not show what the round waits for")
    capture "$dir/stuck"
    show "$dir/stuck" >&2
    return
  fi
  if ! poll title_is ended; then
    reasons+=("the program did not end")
    return
  fi
  capture "$dir/after"
  [[ $(cat "$work/status") == 0 ]] || reasons+=("exit status $(cat "$work/status"), not 0")
  echo >"$work/go"
  if ! poll title_is prompt; then
    reasons+=("no prompt after the program")
    return
  fi
  capture "$dir/final"

  # The screen and the scrollback, colours and cursor included, exactly as
  # when the program started.
  if ! cmp -s "$dir/before" "$dir/after"; then
    screen_failed=true
    reasons+=("the terminal differs from what it showed before the program started:
$(differences "$dir/before" "$dir/after" 12)")
  fi
  # The next prompt: the after capture with the cursor's line (empty, in the
  # terminal's colours, below "$ ./tovamir") now reading "$", the cursor
  # behind it, nothing else changed.
  local lines height x y alternate expected
  lines=$(($(wc -l <"$dir/after") - 1))
  height=$(tm display-message -p -t "$session" '#{pane_height}')
  IFS=, read -r x y alternate < <(tail -1 "$dir/after")
  expected=$(
    head -n "$lines" "$dir/after" | awk -v at=$((lines - height + y + 1)) 'NR == at { $0 = "$" } { print }'
    echo "2,$y,0"
  )
  if [[ $(cat "$dir/final") != "$expected" ]]; then
    screen_failed=true
    reasons+=("the next prompt is not where the command line ended, in the terminal's colours:
$(differences <(echo "$expected") "$dir/final" 12)")
  fi
  tm kill-session -t "$session"
}

rounds=(keys_quit keys_eof keys_question keys_board)
names=("3 at the menu" "Ctrl-D at the menu" "Ctrl-D at a question" "the leaderboard, then 3")

# Ctrl-C ends the program without the hand-back. What the README and the
# manual page tell the pupil to type then: "tput rmcup; tput sgr0" brings the
# shell's screen and colours back, where "reset" leaves a tmux pane on the
# quiz's screen. Fills reasons. Run once for each TERM a tmux pane may have.
interrupt_round() {
  local term=$1
  session=interrupt-$term
  reasons=()
  alternate() { [[ $(tm display-message -p -t "$session" '#{alternate_on}') == "$1" ]]; }
  tm new-session -d -s "$session" -x 80 -y 24 -c "$home" "exec env TERM=$term bash --rcfile '$work/rc' --noprofile -i"
  poll screen_has '^ready$' && poll title_is prompt || { reasons+=("the shell gave no prompt"); return; }
  tm send-keys -t "$session" "'$program'" Enter
  poll screen_has "$menu" || { reasons+=("no menu"); return; }
  tm send-keys -t "$session" C-c
  poll screen_has '^\$ ?$' || { reasons+=("no prompt after Ctrl-C"); return; }
  alternate 1 || reasons+=("Ctrl-C left the alternate screen: nothing to mend")
  tm send-keys -t "$session" 'reset; echo reset done' Enter
  poll screen_has '^reset done$' || { reasons+=("reset did not finish"); return; }
  alternate 1 || reasons+=("reset brought the shell's screen back, which the README says it does not in tmux")
  tm send-keys -t "$session" 'tput rmcup; tput sgr0; echo plain' Enter
  poll alternate 0 || reasons+=("tput rmcup left the pane on the quiz's screen")
  poll screen_has '^plain$' || { reasons+=("tput rmcup; tput sgr0 did not finish"); return; }
  # The history is back, and the line written after sgr0 has no attributes.
  screen_has '^行 60: line 60' || reasons+=("the shell's screen is not back")
  tm capture-pane -p -e -t "$session" | grep -qx 'plain' || reasons+=("the colours are not the terminal's own after tput sgr0")
  tm kill-session -t "$session"
}

if ! $controls; then
  write_wrapper "$program"
  passed=0 failed=0
  for index in "${!rounds[@]}"; do
    run_round "${rounds[index]}"
    report_round "${names[index]}" "screen, scrollback, colours and cursor as before"
  done
  for term in screen tmux-256color; do
    interrupt_round "$term"
    report_round "Ctrl-C, TERM=$term" "reset leaves the quiz's screen, tput rmcup; tput sgr0 brings the shell's back"
  done
  echo "terminal: $passed passed, $failed failed"
  ((failed == 0))
  exit
fi

# Stand-ins: each writes its start, the menu, reads one line (3 or Ctrl-D),
# writes its end. The first is the correct hand-back and must pass.
stand_in() {
  cat >"$work/stand-in" <<EOF
#!/bin/sh
printf '$1'
printf '请选择：'
read -r _
printf '$2'
EOF
  chmod +x "$work/stand-in"
}
enter='\033[?1049h\033[H\033[2J\033[30;107m\033[2J'
plain='\033[H\033[2J\033[30;107m\033[2J'
# NAME|START|END; the first must pass, the others must be caught by the
# comparison of the screens.
stand_ins=(
  "hands back as the program does (alternate screen, ESC[0m ESC[?1049l last)|$enter|\033[0m\033[?1049l"
  "erases the scrollback and leaves the colours (ESC[3J, no ESC[0m)|\033[H\033[2J\033[3J\033[30;107m|"
  "ends as the program did before the alternate screen (ESC[3J in the clear, ESC[0m at the end)|\033[H\033[2J\033[3J\033[30;107m\033[2J|\033[0m"
  "clears the shell's screen (no alternate screen, no ESC[3J)|$plain|\033[0m"
  "erases the scrollback from the alternate screen|\033[?1049h\033[H\033[2J\033[3J\033[30;107m\033[2J|\033[0m\033[?1049l"
  "stays on the alternate screen|$enter|\033[0m"
  "sets the colours on the shell's screen|$enter|\033[?1049l\033[30;107m"
  "writes a line feed after leaving the alternate screen|$enter|\033[0m\033[?1049l\n"
  "sets reverse video after leaving the alternate screen|$enter|\033[0m\033[?1049l\033[7m"
)
write_wrapper "$work/stand-in"
passed=0 failed=0
for number in "${!stand_ins[@]}"; do
  IFS='|' read -r name start end <<<"${stand_ins[number]}"
  stand_in "$start" "$end"
  for index in 0 1; do
    run_round "${rounds[index]}"
    if ((number == 0)); then
      ((${#reasons[@]} == 0)) && verdict="passes" || verdict=""
    else
      verdict=$(printf '%s; ' "${reasons[@]%%:$'\n'*}")
      $screen_failed && verdict="caught: ${verdict%; }" || verdict=""
    fi
    if [[ -n $verdict ]]; then
      passed=$((passed + 1))
      echo "ok: stand-in that $name, ${names[index]}: $verdict"
    else
      failed=$((failed + 1))
      echo "FAIL: stand-in that $name, ${names[index]}: ${#reasons[@]} faults found"
      printf '  %s\n' "${reasons[@]}"
    fi
  done
done
echo "terminal controls: $passed passed, $failed failed"
((failed == 0))
