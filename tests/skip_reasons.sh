#!/bin/sh
# Why each test that did not run here skipped, as GoogleTest gave the reason,
# from the log of the last CTest run in the build folder $1: CTest itself
# lists a skipped test without its reason.
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '/: Skipped$/ { reason = ""; taking = 1; next }
     taking && /^\[  SKIPPED \] / { print "skipped " $4 ": " reason; taking = 0; next }
     taking { reason = reason (reason == "" ? "" : " ") $0 }' "$log"
