#!/bin/sh
# tests/skipped.sh against a JUnit report as CTest writes it: skipped tests
# counted per reason, in the order first met, with their suites and XML
# entities read back; a test that ran is not counted.
set -eu
here=$(dirname "$0")
report=$(mktemp)
trap 'rm -f "$report"' EXIT
cat >"$report" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux-c++" tests="4" failures="0" disabled="0" skipped="3">
	<testcase name="Classroom/BoardSetUps.Work/one" classname="Classroom/BoardSetUps.Work/one" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/setups_test.cpp:183: Skipped
needs root &amp; a &lt;pupil&gt;
[  SKIPPED ] Classroom/BoardSetUps.Work/one
</system-out>
	</testcase>
	<testcase name="Ran.Fine" classname="Ran.Fine" status="run">
		<system-out>[       OK ] Ran.Fine
</system-out>
	</testcase>
	<testcase name="FrozenBoardAsRoot.IsStillRecorded" classname="FrozenBoardAsRoot.IsStillRecorded" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/setups_test.cpp:606: Skipped
needs root &amp; a &lt;pupil&gt;
[  SKIPPED ] FrozenBoardAsRoot.IsStillRecorded
</system-out>
	</testcase>
	<testcase name="Classroom/BoardSetUps.Work/two" classname="Classroom/BoardSetUps.Work/two" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/setups_test.cpp:557: Skipped
no overlay here
[  SKIPPED ] Classroom/BoardSetUps.Work/two
</system-out>
	</testcase>
</testsuite>
XML
expected='2 skipped: needs root & a <pupil> (BoardSetUps, FrozenBoardAsRoot)
1 skipped: no overlay here (BoardSetUps)'
got=$("$here/skipped.sh" "$report")
[ "$got" = "$expected" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got"; exit 1; }
[ -z "$("$here/skipped.sh" /nonexistent/tests.xml)" ] || { echo "a missing report says something"; exit 1; }
echo "skipped.sh: counted per reason"
