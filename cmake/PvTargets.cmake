# Warnings shared by every target of the project.
function(pv_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
      -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
      -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough>)
endfunction()

# Precompiled headers: the outside headers that nearly every unit of a kind
# includes. Only outside headers, in angle brackets, so that a header of ours
# changing does not rebuild every unit and the precompiled file does not
# depend on where the checkout lies (its compile then hits the cache from any
# clone). JSON and SQLite stay out: few units use them, and every unit would
# pay for loading them.
set(PV_PCH_LIBRARY
  <QByteArray> <QDate> <QDateTime> <QFuture> <QString> <QStringList>
  <algorithm> <array> <functional> <map> <memory> <optional> <set> <span>
  <string> <string_view> <utility> <variant> <vector>)
set(PV_PCH_TESTS ${PV_PCH_LIBRARY} <gtest/gtest.h> <gmock/gmock.h>)
set(PV_PCH_BENCH ${PV_PCH_LIBRARY} <benchmark/benchmark.h>)

# pv_precompile(<target> LIBRARY|TESTS|BENCH)
function(pv_precompile target kind)
  target_precompile_headers(${target} PRIVATE ${PV_PCH_${kind}})
endfunction()

# pv_library(<name> SOURCES_DIRS <dirs...> LIBS <libs...>)
# One static library per folder; sources are every .cpp in the listed
# folders, relative to the calling CMakeLists.txt.
function(pv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCE_DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  pv_warnings(${name})
  pv_precompile(${name} LIBRARY)
endfunction()

# pv_tests(<name> LIBS <libs...> [ENVIRONMENT <VAR=value...>]): one GoogleTest
# executable from every .cpp in tests/ of the calling folder. Test data is found through the environment
# (PV_TEST_DATA_DIR), not a compiled-in path, so objects do not depend on where
# the checkout lies.
function(pv_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  pv_warnings(${name})
  pv_precompile(${name} TESTS)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The environment is set by a script that ctest reads after the discovered
  # tests: a list passed through the discovery would be split apart.
  set(environment "QT_QPA_PLATFORM=offscreen" "PV_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ${ARG_ENVIRONMENT})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${script}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
