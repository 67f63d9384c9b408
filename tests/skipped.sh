#!/bin/sh
# The tests that CTest skipped, one line per reason: how many, why, and in
# which suites, read from CTest's JUnit report (ctest --output-junit). GoogleTest
# writes a skip's reason on the line after "file:line: Skipped". Nothing when
# no test was skipped.
set -eu
[ -f "$1" ] || exit 0
awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function done() {
    if (!skipped) return
    if (reason == "") reason = "no reason given"
    if (length(reason) > 100) reason = substr(reason, 1, 97) "..."
    if (!(reason in count)) order[++reasons] = reason
    count[reason]++
    if (!((reason, suite) in seen)) suites[reason] = suites[reason] (suites[reason] == "" ? "" : ", ") suite
    seen[reason, suite] = 1
  }
  /<testcase / {
    skipped = 0; reason = ""; next_is_reason = 0
    match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
    suite = name; sub(/\..*/, "", suite); sub(/^[^\/]*\//, "", suite)
  }
  /<skipped/ { skipped = 1 }
  next_is_reason { reason = text($0); next_is_reason = 0 }
  /: Skipped$/ { if (reason == "") next_is_reason = 1 }
  /<\/testcase>/ { done(); skipped = 0 }
  END {
    for (i = 1; i <= reasons; ++i) printf "%d skipped: %s (%s)\n", count[order[i]], order[i], suites[order[i]]
  }
' "$1"
