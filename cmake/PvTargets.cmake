# Warnings shared by every target of the project.
function(pv_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
      -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
      -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough>)
endfunction()

# pv_library(<name> [BELOW_SCREENS] LIBS <libs...>)
# One static library per folder; its sources are every .cpp below the calling
# CMakeLists.txt, subfolders included, except those under a tests/ or testing/
# folder (the test binary and the test-support library build those). An
# argument it does not know fails the configure, so a misspelt keyword cannot
# drop sources or links silently. BELOW_SCREENS marks a library below the
# screens.
function(pv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "BELOW_SCREENS" "" "LIBS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pv_library(${name}): unknown argument(s): ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE found RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|testing)/")
  list(SORT found)
  list(TRANSFORM found PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_library(${name} STATIC ${found})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  pv_warnings(${name})
endfunction()

# pv_tests(<name> LIBS <libs...> [ENVIRONMENT <VAR=value...>]): one GoogleTest executable from every .cpp
# in tests/ of the calling folder. Test data is found through the environment
# (PV_TEST_DATA_DIR), not a compiled-in path, so objects do not depend on where
# the checkout lies.
function(pv_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  pv_warnings(${name})
  set(environment "QT_QPA_PLATFORM=offscreen" "PV_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ${ARG_ENVIRONMENT})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()
