# Read by CTest after the discovered tests: the longest tests start before
# every other, so that they bound the run and the rest run beside them. The
# two that sleep through a whole quiz's pauses between them take 7 s each;
# the random kills of each kind run the program 600 times; ten copies queue
# on a slow disk for up to 7 s; a held lock is waited for 5 s.
set_tests_properties(
  "EndToEnd.TheFirstQuestionsPauseASecondEach"
  "EndToEnd.AWholeQuizIsRecordedAndListed"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/ReplacedInOneStep"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/WrittenInPlace"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/ReplacedInOneStep400ms"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/ReplacedInOneStep600ms"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/WrittenInPlace700ms"
  "Faults.ABoardLockedForeverIsGivenUpNotWaitedFor"
  "Faults.ABoardLockedAtTheOfferAndLetGoIsRecorded"
  PROPERTIES COST 100000)
