# Run by cpack on the staged install before it packs it (CPACK_PRE_BUILD_SCRIPTS): the one
# place where the programs are signed, with QUIB_SIGN_COMMAND. The setup and its uninstaller
# are signed by NSIS with the same command (cmake/NSIS.template.in). Nothing to do without it.
if(NOT CPACK_QUIB_SIGN_COMMAND)
  return()
endif()
separate_arguments(_sign NATIVE_COMMAND "${CPACK_QUIB_SIGN_COMMAND}")
file(GLOB_RECURSE _programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.com"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
foreach(_program ${_programs})
  execute_process(COMMAND ${_sign} ${_program} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Signing ${_program} failed: ${_result}")
  endif()
endforeach()
