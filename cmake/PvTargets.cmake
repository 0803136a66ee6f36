# Warnings shared by every target of the project.
function(pv_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
      -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
      -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough>)
endfunction()

# No precompiled headers. Measured with the unity batches: GCC spends under
# a sixth of a library batch parsing, and one precompiled header for each
# kind of target (100 to 240 MB each) saved nothing in a library batch and
# about a twentieth of a test batch, less than making the headers cost.
# A Clang precompiled header holds its header's absolute path and fails to
# load once the clone that made it is gone, so one from the shared cache
# would break the next clone.

# Unity builds: each library and test binary compiles its units in batches,
# so the Qt, standard and GoogleTest headers are parsed once a batch rather
# than once a unit. The batch files are written here, not by CMake's own
# UNITY_BUILD, because CMake's name every unit by its absolute path, and a
# clone in another folder would then miss the shared cache on every batch;
# these name a unit from the checkout's root, so every clone writes the same
# text.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
option(PV_UNITY_BUILD "Compile the units of each library and test binary in batches" ON)
set(PV_UNITY_BATCH_SIZE 12 CACHE STRING "Units in one batch of a unity build")
# Found beside this file, so that a project that includes it on its own (the
# guard's probes) finds the script too.
get_filename_component(PV_UNITY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../tools/unity_batches.py" ABSOLUTE)

# pv_unity(<target>): batches the target's units once its folder is read, so
# that sources added later (generated tables) and per-unit properties set
# later count. A unit with its own definitions or options, or marked
# SKIP_UNITY_BUILD_INCLUSION, is compiled alone. Units whose file-level names
# would clash go to different batches (tools/unity_batches.py; a folder's
# clashes are listed by tools/unity_clashes.py); the batches are made at
# configure time, so a clash that an edit brings in is resolved by running
# cmake again. TESTS: the units are GoogleTest tests.
function(pv_unity target)
  if(PV_UNITY_BUILD)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL pv_unity_batches [[${target}]] ${ARGN})")
  endif()
endfunction()

function(pv_unity_batches target)
  set(tests "")
  if("TESTS" IN_LIST ARGN)
    set(tests --tests)
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}.unity")
  set(batched "")
  set(units "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT path MATCHES "[.]cpp$")
      continue()
    endif()
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    if(skip OR definitions OR options)
      continue()
    endif()
    # A generated unit (the typed tables) is compiled alone: every table's
    # unit declares the same file-level names, and its text is not there
    # to read before the first build.
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
    if(in_build EQUAL 0)
      continue()
    endif()
    file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${path}")
    list(APPEND units "${path}=${name}")
    list(APPEND batched "${source}")
  endforeach()
  if(NOT batched)
    return()
  endif()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PV_UNITY_SCRIPT}"
            --out "${dir}" --prefix "${target}" --size "${PV_UNITY_BATCH_SIZE}" ${tests} ${units}
    OUTPUT_VARIABLE batches OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pv_unity(${target}): could not write the batches")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  # GCC warns of a class that has a member of an anonymous type when the
  # class is defined outside the main file, which in a batch every unit is.
  set_source_files_properties(${batches} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# The sanitizer tree makes the folder libraries shared: each of its test and
# fuzz programs then links only its own objects, where a static link copied
# every library it names into each of a hundred programs (most of the tree's
# link time and disk). A static library that a folder library links (the
# SQLCipher amalgamation) lands in that one shared object only.
# A change inside a shared library relinks that library alone: what links
# it finds its symbols at run time, so it is not linked again.
if(PV_SANITIZE)
  set(PV_LIBRARY_KIND SHARED)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(PV_LIBRARY_KIND STATIC)
endif()

# The .cpp files below the calling CMakeLists.txt, relative to it and sorted,
# but those of a subfolder with a CMakeLists.txt of its own (its own library).
function(pv_folder_units out)
  file(GLOB_RECURSE found RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE nested RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(file IN LISTS nested)
    get_filename_component(folder "${file}" DIRECTORY)
    list(FILTER found EXCLUDE REGEX "^${folder}/")
  endforeach()
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# pv_library(<name> [BELOW_SCREENS | SERVICE] LIBS <libs...>)
# One library per folder (static, shared in the sanitizer tree); its sources are every .cpp below the calling
# CMakeLists.txt, subfolders included, except those under a tests/ or testing/
# folder (the test binary and the test-support library build those) and those
# of a subfolder with a CMakeLists.txt of its own (its own library). An
# argument it does not know fails the configure, so a misspelt keyword cannot
# drop sources or links silently. BELOW_SCREENS: the library may not link Qt
# Gui or Widgets, directly or through what it links; SERVICE: it may not link
# Qt Widgets (a service may paint or read an image). Both are checked once the
# whole project is configured, when every linked target is known.
function(pv_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "BELOW_SCREENS;SERVICE" "" "LIBS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pv_library(${name}): unknown argument(s): ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_BELOW_SCREENS AND ARG_SERVICE)
    message(FATAL_ERROR "pv_library(${name}): BELOW_SCREENS and SERVICE exclude each other")
  endif()
  pv_folder_units(found)
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|testing)/")
  list(TRANSFORM found PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  add_library(${name} ${PV_LIBRARY_KIND} ${found})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  pv_warnings(${name})
  pv_unity(${name})
  if(ARG_BELOW_SCREENS)
    set(mode BELOW_SCREENS)
  elseif(ARG_SERVICE)
    set(mode SERVICE)
  endif()
  if(mode)
    # Deferred arguments are expanded when the call runs: bind them now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL pv_check_below_screens [[${name}]] ${mode})")
  endif()
endfunction()

# The link items of a target's own and interface link lists, generator
# expressions that only wrap a name ($<LINK_ONLY:…>, $<LINK_LIBRARY:…,…>,
# $<TARGET_NAME_IF_EXISTS:…>) unwrapped to the name.
function(pv_link_items target out)
  set(items "")
  get_target_property(type ${target} TYPE)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND properties LINK_LIBRARIES)
  endif()
  foreach(property IN LISTS properties)
    get_target_property(listed ${target} ${property})
    if(listed)
      list(APPEND items ${listed})
    endif()
  endforeach()
  set(names "")
  foreach(item IN LISTS items)
    while(item MATCHES "^\\$<(LINK_ONLY|TARGET_NAME_IF_EXISTS|LINK_LIBRARY:[^,>]*,):?(.*)>$")
      set(item "${CMAKE_MATCH_2}")
    endwhile()
    if(NOT item STREQUAL "")
      list(APPEND names "${item}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Fails the configure when <name>, or anything it links, links Qt Widgets, or
# for BELOW_SCREENS Qt Gui.
function(pv_check_below_screens name mode)
  if(mode STREQUAL "SERVICE")
    set(banned "Widgets")
    set(banned_text "Qt Widgets")
  else()
    set(banned "Gui|Widgets")
    set(banned_text "Qt Gui or Widgets")
  endif()
  set(pending ${name})
  set(seen "")
  string(MAKE_C_IDENTIFIER "${name}" name_key)
  set(chain_${name_key} "${name}")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    string(MAKE_C_IDENTIFIER "${current}" key)
    if(current MATCHES "^Qt[0-9]*::(${banned})$" OR current MATCHES "(^|/)(lib)?Qt[0-9]*(${banned})([.]|$)")
      message(FATAL_ERROR "${name} is declared ${mode} but links ${banned_text}: ${chain_${key}}")
    endif()
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(links ${aliased})
    else()
      pv_link_items(${current} links)
    endif()
    foreach(link IN LISTS links)
      string(MAKE_C_IDENTIFIER "${link}" link_key)
      if(NOT DEFINED chain_${link_key})
        set(chain_${link_key} "${chain_${key}} -> ${link}")
      endif()
      list(APPEND pending ${link})
    endforeach()
  endwhile()
endfunction()

# pv_tests(<name> LIBS <libs...> [ENVIRONMENT <VAR=value...>]): one GoogleTest
# executable from every .cpp in tests/ of the calling folder and in tests/ of
# each subfolder whose sources the folder's library takes (one without a
# CMakeLists.txt of its own), so that a folder cut into subfolders keeps its
# tests beside what they test in one program. Test data is
# found through the environment (PV_TEST_DATA_DIR), not a compiled-in path, so
# objects do not depend on where the checkout lies.
# The test code itself is optimised less than the libraries it tests, while
# the libraries keep the build type's flags and the benchmarks are not test
# code. GCC at -O2 spent about three quarters of a test batch's time in the
# optimiser; -Og takes about a quarter less than -O1 and still runs the
# passes that GCC's flow warnings (-Wnull-dereference, uninitialised values)
# need. In the sanitizer tree the test code is compiled at -O0 (and without
# the fuzzers' coverage, which fuzz/ gives only to the libraries it links):
# a test batch there took three times as long at -O1 with the coverage. The
# libraries under test keep -O1; both sanitizers stay on for the tests.
function(pv_test_optimization target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  if(PV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# pv_test_shards(<name> <environment> [<units...>]): the sanitizer tree runs
# each test program in PV_TEST_SHARDS GoogleTest shards (GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX) rather than a process per test: a sanitized program
# takes about a tenth of a second to start and check its leaks at exit,
# which over a thousand tests was most of the run. Every test still runs
# under both sanitizers; the normal tree keeps a process per test, so a test
# that leans on another's leftovers still fails there. One test of a shard:
#   build-sanitize/<folder>/<name> --gtest_filter=Suite.Name
set(PV_TEST_SHARDS 6 CACHE STRING "GoogleTest shards of each test program in the sanitizer tree")
function(pv_test_shards name environment)
  # The longer programs start first: their test files (the units given, else
  # tests/*.cpp of the calling folder) stand for their length.
  set(units ${ARGN})
  if(NOT units)
    file(GLOB units "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  endif()
  list(LENGTH units cost)
  math(EXPR last "${PV_TEST_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test "${name}.shard${number}of${PV_TEST_SHARDS}")
    add_test(NAME "${test}" COMMAND ${name})
    set_tests_properties("${test}" PROPERTIES TIMEOUT 300 COST ${cost} ENVIRONMENT
        "${environment};GTEST_TOTAL_SHARDS=${PV_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# The test units of the calling folder: tests/*.cpp there and in each
# subfolder outside tests/, testing/ and the subfolders with a CMakeLists.txt
# of their own, as pv_library takes its sources.
function(pv_test_units out)
  pv_folder_units(found)
  list(FILTER found INCLUDE REGEX "(^|/)tests/[^/]+[.]cpp$")
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|testing)/.*/")
  list(TRANSFORM found PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(pv_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  pv_test_units(sources)
  add_executable(${name} ${sources} "${PROJECT_SOURCE_DIR}/core/testing/test_end.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  pv_warnings(${name})
  pv_test_optimization(${name})
  pv_unity(${name} TESTS)
  set(environment "QT_QPA_PLATFORM=offscreen" "PV_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ${ARG_ENVIRONMENT})
  # The screens' and the host's tests run without the leak check: Qt's GUI
  # libraries keep caches (fonts, styles, charts) that read as leaks.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/ui/" in_ui)
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/host/" in_host)
  if(PV_SANITIZE AND (in_ui EQUAL 0 OR in_host EQUAL 0))
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1")
  endif()
  if(PV_SANITIZE)
    pv_test_shards(${name} "${environment}" ${sources})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The environment is set by a script that ctest reads after the discovered
  # tests: a list passed through the discovery would be split apart. A test
  # that hangs is stopped after five minutes rather than holding the run.
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${script}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES TIMEOUT 300 ENVIRONMENT [==[${environment}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# pv_no_leak_check(<test>): the sanitizer tree runs the test without the leak
# check, for tests over system libraries whose caches read as leaks (GLib,
# libdbus); both sanitizers still check everything else.
function(pv_no_leak_check test)
  if(PV_SANITIZE)
    set_property(TEST "${test}" APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1")
  endif()
endfunction()
