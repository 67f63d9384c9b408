# Read by CTest after the discovered tests: the longest tests start before
# every other, so that they bound the run and the rest run beside them. The
# two that sleep through a whole quiz's pauses between them take 7 s each;
# the random kills of each kind run the program 600 times; ten copies queue
# on a slow disk for up to 7 s; a held lock is waited for 5 s; three pupils
# record on a slow disk while an editor saves over the board, for about 5 s.
set(longest
  "EndToEnd.TheFirstQuestionsPauseASecondEach"
  "EndToEnd.AWholeQuizIsRecordedAndListed"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/ReplacedInOneStep"
  "Faults/Kills.AtRandomMomentsTheBoardIsOldOrNewNeverPartAndNothingStays/WrittenInPlace"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/ReplacedInOneStep400ms"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/ReplacedInOneStep600ms"
  "Faults/SlowDisk.TenPupilsNamedAtOnceAllKeepTheirPlaces/WrittenInPlace700ms"
  "Faults.ABoardLockedForeverIsGivenUpNotWaitedFor"
  "Faults.ABoardLockedAtTheOfferAndLetGoIsRecorded"
  "Faults.ABoardSavedOverAndOverWhileThreeRecordGetsEachRecordOnce")
# A renamed test would silently lose its early start: each name must be one
# that gtest_discover_tests listed.
set(discovered ${e2e_tests_TESTS} ${fault_tests_TESTS})
foreach(name IN LISTS longest)
  list(FIND discovered "${name}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "tests/longest_first.cmake: no test is named ${name}")
  endif()
endforeach()
set_tests_properties(${longest} PROPERTIES COST 100000)
