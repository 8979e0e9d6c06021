include(GoogleTest)

# velk_add_gtests(NAME TARGET): registers the GoogleTest program TARGET with CTest, each case a
# test of its own named NAME.Suite.Case, so that ctest lists every case and a failure names
# itself. The cases are listed when ctest runs, not at build time. Under an emulator (the Windows
# build under Wine) each start of a program costs a second, so there the program runs whole, as
# one test NAME.
function(velk_add_gtests name target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${target} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
