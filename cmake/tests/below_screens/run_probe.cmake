# cmake -DPROBE=<case> -DWORK=<dir> -DPV_TARGETS=<file> -DGENERATOR=<g> -DCXX=<compiler> -P run_probe.cmake
# Configures the probe project afresh and checks the outcome of the case.
set(expected_error_core_only "")
set(expected_error_gui_direct
    "probe_low is declared BELOW_SCREENS but links Qt Gui or Widgets: probe_low -> Qt6::Gui")
set(expected_error_widgets_through_another
    "probe_low is declared BELOW_SCREENS but links Qt Gui or Widgets: probe_low -> probe_mid -> [^ ]*Qt6::Widgets")
set(expected_error_service_gui "")
set(expected_error_service_widgets_through_another
    "probe_low is declared SERVICE but links Qt Widgets: probe_low -> probe_mid -> [^ ]*Qt6::Widgets")
set(expected_error_unknown_argument "pv_library\\(probe_low\\): unknown argument\\(s\\): SOURCE_DIRS")
if(NOT DEFINED expected_error_${PROBE})
  message(FATAL_ERROR "unknown probe case '${PROBE}'")
endif()

file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" "-DPV_TARGETS=${PV_TARGETS}" "-DPROBE=${PROBE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
string(REGEX REPLACE "[ \t\r\n]+" " " errors_flat "${errors}")

set(expected "${expected_error_${PROBE}}")
if(expected STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROBE}: the configure failed but should succeed:\n${errors}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${PROBE}: the configure succeeded but should fail with \"${expected}\"")
elseif(NOT errors_flat MATCHES "${expected}")
  message(FATAL_ERROR "${PROBE}: the configure failed, but not with \"${expected}\":\n${errors}")
endif()
message(STATUS "${PROBE}: as expected")
