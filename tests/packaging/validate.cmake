# cmake -DTOOL=... -DDEBIAN_PACKAGE=... -DFILE=... -P validate.cmake
# Runs the validator for FILE; any error, warning or failing exit fails the test.
cmake_minimum_required(VERSION 3.22)
find_program(_tool ${TOOL})
if(NOT _tool)
  message(FATAL_ERROR "${TOOL} not found: install the Debian package ${DEBIAN_PACKAGE}")
endif()
if(TOOL STREQUAL "appstreamcli")
  set(_args validate --pedantic --no-net ${FILE})
else()
  set(_args ${FILE})
endif()
execute_process(COMMAND ${_tool} ${_args} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message("${_out}")
# Both tools pass files with warnings (exit 0). appstreamcli's infos count too (a missing content
# rating is one), and so do its pedantic notes.
if(NOT _rc EQUAL 0 OR _out MATCHES "(^|\n)([EWIP]:|[^\n]*: (error|warning):)")
  message(FATAL_ERROR "${FILE} does not pass ${TOOL} (exit ${_rc})")
endif()
