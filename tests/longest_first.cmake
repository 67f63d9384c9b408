# Read by CTest after the discovered tests: the test that sleeps through a
# whole quiz's pauses (14 s) starts before every other, so that it bounds the
# run and the rest run beside it.
set_tests_properties("EndToEnd.AWholeQuizIsRecordedAndListed" PROPERTIES COST 100000)
