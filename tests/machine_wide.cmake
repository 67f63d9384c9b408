# Read by CTest after the discovered tests: the one test that switches a
# machine-wide setting (the kernel's fs.protected_hardlinks) runs with no
# other test beside it. Every other test reads the fault shim's stand-in for
# the setting.
set(switches_hard_link_protection "KernelHardLinkProtection.DecidesWhetherABoardWithASecondNameIsWritten")
list(FIND fault_tests_TESTS "${switches_hard_link_protection}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "tests/machine_wide.cmake: no test is named ${switches_hard_link_protection}")
endif()
set_tests_properties(${switches_hard_link_protection} PROPERTIES RUN_SERIAL TRUE)
