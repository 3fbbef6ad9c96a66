# Run by cpack on the staged install before it packs it (CPACK_PRE_BUILD_SCRIPTS): the one
# place where the programs are signed, with QUIB_SIGN_COMMAND. The setup also packs
# Uninstall.exe and quib-wait.exe, which are not in the staged install: copies beside it,
# signed here too. The setup and the uninstaller NSIS writes are signed by NSIS with the same
# command (cmake/NSIS.template.in).
set(_programs "")
if(CPACK_GENERATOR STREQUAL "NSIS")
  foreach(_packed "${CPACK_QUIB_UNINSTALL_WAIT}" "${CPACK_QUIB_WAIT}")
    if(NOT CPACK_TOPLEVEL_DIRECTORY OR NOT EXISTS "${_packed}")
      message(FATAL_ERROR "No ${_packed} to pack")
    endif()
    get_filename_component(_name "${_packed}" NAME)
    file(COPY_FILE "${_packed}" "${CPACK_TOPLEVEL_DIRECTORY}/${_name}")
    list(APPEND _programs "${CPACK_TOPLEVEL_DIRECTORY}/${_name}")
  endforeach()
endif()
if(NOT CPACK_QUIB_SIGN_COMMAND)
  return()
endif()
separate_arguments(_sign NATIVE_COMMAND "${CPACK_QUIB_SIGN_COMMAND}")
file(GLOB_RECURSE _staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.com"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
foreach(_program ${_staged} ${_programs})
  execute_process(COMMAND ${_sign} ${_program} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Signing ${_program} failed: ${_result}")
  endif()
endforeach()
