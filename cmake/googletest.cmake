# GoogleTest from Debian's source package, built with the project's own compiler
# (native or mingw), so both builds use the same framework.
set(WAVELLE_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(WAVELLE_WINDOWS)
  # mingw's posix-thread runtime gives GoogleTest what it needs.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
endif()
add_subdirectory(${WAVELLE_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# wavelle_test(NAME SOURCES... LIBS ... [OWN_DESKTOP]): one test program, run by
# ctest (under wine in the Windows build); with OWN_DESKTOP on a desktop of its own
# (tests/own_desktop.sh), for one that shows windows.
function(wavelle_test name)
  cmake_parse_arguments(T "OWN_DESKTOP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  if(T_OWN_DESKTOP)
    add_test(NAME ${name} COMMAND ${WAVELLE_OWN_DESKTOP} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT ${WAVELLE_TEST_PREFIX_ENV})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
