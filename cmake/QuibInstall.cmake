# Install layout (GNUInstallDirs) and the packages built from it by CPack: a Debian package on
# Linux, a zip with the Qt runtime on Windows. Included last, when every target exists; a tool
# that is not built on this system is left out.
include(GNUInstallDirs)

# Directories made by the install get these bits whatever the umask of the packager.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# On Windows the demo's tools go to a folder of their own (component demo), which only the
# zip holds: the setup is for end users.
if(WIN32)
  set(_demo_bin demo)
  set(_demo_data demo/sample-data)
else()
  set(_demo_bin ${CMAKE_INSTALL_BINDIR})
  set(_demo_data ${CMAKE_INSTALL_DATADIR}/quib/sample-data)
endif()
if(TARGET quib)
  install(TARGETS quib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(_program quib-panel-emulator quib-data-service)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${_demo_bin} COMPONENT demo)
  endif()
endforeach()
set(_sample ${PROJECT_SOURCE_DIR}/tools/data-service/sample)
if(TARGET quib-data-service AND IS_DIRECTORY ${_sample})
  install(DIRECTORY ${_sample}/ DESTINATION ${_demo_data} COMPONENT demo PATTERN ".git*" EXCLUDE)
endif()

if(UNIX AND NOT APPLE)
  set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
  install(FILES ${_pkg}/${QUIB_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg}/${QUIB_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${_pkg}/icons/${QUIB_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # For menus and docks that only read bitmaps.
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/quib.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${QUIB_APP_ID}.png)
  # Debian wants the manual page and the changelog compressed at the highest level, without a
  # time stamp.
  find_program(QUIB_GZIP gzip REQUIRED)
  set(_gz "")
  set(_docs changelog)
  foreach(_program quib quib-panel-emulator quib-data-service)
    if(TARGET ${_program})
      list(APPEND _docs ${_program}.1)
    endif()
  endforeach()
  foreach(_doc ${_docs})
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${_doc}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                       COMMAND ${QUIB_GZIP} -9nc ${_pkg}/${_doc} > ${PROJECT_BINARY_DIR}/packaging/${_doc}.gz
                       DEPENDS ${_pkg}/${_doc} VERBATIM)
    list(APPEND _gz ${PROJECT_BINARY_DIR}/packaging/${_doc}.gz)
    if(_doc MATCHES "\\.1$")
      install(FILES ${PROJECT_BINARY_DIR}/packaging/${_doc}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  add_custom_target(quib_packaging_docs ALL DEPENDS ${_gz})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quib)
  # Debian keeps the licence as /usr/share/doc/<package>/copyright.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quib RENAME copyright)
  # The schedule, as systemd user units that each user switches on for themselves. The unit
  # names the program where this install puts it.
  if(TARGET quib)
    foreach(_unit quib-update.service quib-update.timer)
      install(CODE "
        file(READ \"${_pkg}/systemd/${_unit}\" _text)
        string(REPLACE \"/usr/bin/quib \" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quib \" _text \"\${_text}\")
        string(MD5 _key \"\${CMAKE_INSTALL_PREFIX}\")
        set(_made \"${PROJECT_BINARY_DIR}/packaging/systemd-\${_key}/${_unit}\")
        file(WRITE \"\${_made}\" \"\${_text}\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE
             PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"\${_made}\")")
    endforeach()
  endif()
  if(TARGET quib)
    install(FILES ${_pkg}/bash-completion/quib DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quib)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/QuibWindows.cmake)
endif()

set(CPACK_PACKAGE_NAME quib)
set(CPACK_PACKAGE_VENDOR "Quib developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update an LED lottery-results panel over a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Quib finds an LED lottery-results panel on the serial ports, downloads\n"
    "the latest Lotto draw results, late numbers and Superenalotto results\n"
    "for it from the web service and writes them to the panel. It runs as a\n"
    "desktop program or, with --update, without a window for scheduled\n"
    "updates.\n"
    "\n"
    "The package also holds quib-panel-emulator, a panel on a pseudo-terminal,\n"
    "and quib-data-service, a local data service with sample data, for trying\n"
    "Quib without a panel.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quib developers <quib@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without it a minimal system gives Qt no CA certificates, so no https service can be trusted.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(WIN32)
  # The setup needs NSIS (Debian's nsis for a cross build); the zip needs nothing.
  find_program(QUIB_MAKENSIS makensis)
  if(QUIB_MAKENSIS)
    set(CPACK_GENERATOR NSIS ZIP)
  else()
    set(CPACK_GENERATOR ZIP)
  endif()
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Quib)
  set(CPACK_PACKAGE_EXECUTABLES quib Quib)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME Quib)
  set(CPACK_NSIS_DISPLAY_NAME "Quib ${PROJECT_VERSION}")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/windows/quib.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/windows/quib.ico)
  # One uninstall entry whatever the version: cmake/NSIS.template.in (found first on the module
  # path) writes it and handles upgrades; never the settings' Software\Quib\Quib.
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quib)
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  set(CPACK_QUIB_UNINSTALL_WAIT ${PROJECT_BINARY_DIR}/packaging-windows/Uninstall.exe)
  set(CPACK_QUIB_WAIT ${PROJECT_BINARY_DIR}/packaging-windows/quib-wait.exe)
  set(CPACK_QUIB_BINARY_DIR ${PROJECT_BINARY_DIR})
  # Signing: a command that signs the file named last, e.g. "signtool sign /fd SHA256 /a /tr
  # <timestamp server>". Empty here: there is no certificate.
  set(QUIB_SIGN_COMMAND "" CACHE STRING "Command that signs a Windows program or setup given last")
  set(CPACK_QUIB_SIGN_COMMAND "${QUIB_SIGN_COMMAND}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuibSign.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QuibCPackOptions.cmake)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")
include(CPack)
