# Read by CTest after the discovered tests: the two tests that sleep through
# a whole quiz's pauses between them (7 s each) start before every other, so
# that they bound the run and the rest run beside them.
set_tests_properties("EndToEnd.TheFirstQuestionsPauseASecondEach" "EndToEnd.AWholeQuizIsRecordedAndListed"
                     PROPERTIES COST 100000)
