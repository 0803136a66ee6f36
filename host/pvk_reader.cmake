# Reads one legacy data file per run in a process of its own: the request on
# stdin, the answer on stdout. The application runs it beside itself; the
# opener's tests run it from host/ of the build tree (the sanitizer tree
# makes it too).
add_executable(pv_pvk_reader "${PROJECT_SOURCE_DIR}/host/pvk_reader.cpp")
set_target_properties(pv_pvk_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/host")
target_include_directories(pv_pvk_reader PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(pv_pvk_reader PRIVATE pv_import Qt6::Core)
pv_warnings(pv_pvk_reader)
if(TARGET pv_import_tests)
  add_dependencies(pv_import_tests pv_pvk_reader)
endif()
