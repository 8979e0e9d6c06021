# The Windows build (preset "windows"): VelkCons.exe and the unit test programs, cross-compiled
# with mingw-w64. The simulator stays a Linux program (no SQLite for mingw among Debian's
# packages); the end-to-end tests run VelkCons.exe under Wine from the Linux build.

# GoogleTest from Debian's sources, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

file(GLOB velk_sources CONFIGURE_DEPENDS src/platform/*.cc src/scalelink/*.cc src/loader/*.cc)
list(FILTER velk_sources EXCLUDE REGEX "(_test|_main|_posix)\\.cc$")
add_library(velk STATIC ${velk_sources})
target_include_directories(velk PUBLIC src)
target_link_libraries(velk PUBLIC ws2_32)

add_executable(VelkCons src/loader/velkcons_main.cc)
target_link_libraries(VelkCons PRIVATE velk)

enable_testing()

# The test support that needs no child process.
add_library(velk_testing STATIC src/testing/test_support.cc src/testing/fake_scale.cc
                                src/testing/recording_fake.cc)
target_link_libraries(velk_testing PUBLIC velk GTest::gtest GTest::gmock)
target_compile_definitions(velk_testing PUBLIC VELK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Each unit test program runs under Wine (CMAKE_CROSSCOMPILING_EMULATOR). Left out: the tests
# that start the simulator, a Linux program, as a child process.
set(velk_needs_simulator ${CMAKE_SOURCE_DIR}/src/scalelink/tvelksm_test.cc)
foreach(component platform scalelink loader)
  file(GLOB tests CONFIGURE_DEPENDS src/${component}/*_test.cc)
  list(REMOVE_ITEM tests ${velk_needs_simulator})
  add_executable(${component}_test ${tests})
  target_link_libraries(${component}_test PRIVATE velk_testing GTest::gtest_main)
  add_test(NAME ${component} COMMAND ${component}_test)
  set_tests_properties(${component} PROPERTIES TIMEOUT 600)
endforeach()
