# Sourced by tests/terminal_check.sh and tests/xterm_check.sh: the shell the
# pupil sits at and the stand-in named ./tovamir that marks when the program
# starts and ends. Expects $work (a scratch folder) and $home (the shell's
# folder, inside it).

# Polls (10 ms steps, 5 s at most) until a command succeeds.
poll() {
  local tries=500
  until "$@"; do
    ((--tries)) || return 1
    sleep 0.01
  done
}

# The shell: a plain prompt that sets the terminal's title to "prompt" once it
# is drawn, no history file, and 60 lines of history in colours and
# attributes, the last one in the terminal's own colours.
cat >"$work/rc" <<'EOF'
PS1='$ \[\033]2;prompt\007\]'
unset HISTFILE PROMPT_COMMAND
for i in $(seq 60); do
  printf '\033[%dm行 %02d: line %d\033[0m \033[1;4mbold\033[0m \033[7mreverse\033[0m \033[4%dmback\033[0m\n' \
    $((31 + i % 7)) "$i" "$i" $((i % 8))
done
echo 'ready'
EOF

# ./tovamir in the shell's folder: marks "started" in the title, waits, runs
# the program given, marks "ended" (after the program's last byte), waits,
# ends with its status. A line written to the FIFO $work/go lets it go on.
mkfifo "$work/go"
write_wrapper() {
  cat >"$home/tovamir" <<EOF
#!/bin/sh
printf '\033]2;started\007'
read -r _ <'$work/go'
'$1'
echo \$? >'$work/status'
printf '\033]2;ended\007'
read -r _ <'$work/go'
EOF
  chmod +x "$home/tovamir"
}

# Counts a round in $passed or $failed by whether run_round left $reasons
# empty, and says so: report_round NAME WHAT-A-PASS-SHOWED.
report_round() {
  if ((${#reasons[@]})); then
    failed=$((failed + 1))
    echo "FAIL: $1"
    printf '  %s\n' "${reasons[@]}"
  else
    passed=$((passed + 1))
    echo "ok: $1: $2"
  fi
}
