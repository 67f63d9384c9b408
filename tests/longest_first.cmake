# Read by CTest after the discovered tests: the longest tests start before
# every other, so that they bound the run and the rest run beside them. The
# two that sleep through a whole quiz's pauses between them take 7 s each;
# the random kills of each kind run the program 600 times.
set_tests_properties(
  "EndToEnd.TheFirstQuestionsPauseASecondEach"
  "EndToEnd.AWholeQuizIsRecordedAndListed"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/ReplacedInOneStep"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/WrittenInPlace"
  PROPERTIES COST 100000)
