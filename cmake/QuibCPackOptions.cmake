# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): what differs between
# the Windows setup and the zip. Bracket texts go to NSIS exactly as written.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
  # A 64-bit setup for a 64-bit program: the real Program Files and registry view, and no
  # 32-bit layer needed to run it (Wine included).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALLED_ICON_NAME [=[bin\quib.exe]=])
  # The schedule entries run quib.exe --schedule, which shows what it did in a box. A file name
  # cannot hold a colon: the entries' descriptions carry the full title.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (attiva).lnk" "$INSTDIR\bin\quib.exe" "--schedule on" "$INSTDIR\bin\quib.exe" 0 SW_SHOWNORMAL "" "Quib: aggiornamento automatico (attiva)"
  CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (disattiva).lnk" "$INSTDIR\bin\quib.exe" "--schedule off" "$INSTDIR\bin\quib.exe" 0 SW_SHOWNORMAL "" "Quib: aggiornamento automatico (disattiva)"
]=])
  set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (attiva).lnk"
  Delete "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (disattiva).lnk"
]=])
  # The setup is for end users: the demo's tools stay in the zip.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_QUIB_BINARY_DIR};Quib;Unspecified;/")
  include(${CMAKE_CURRENT_LIST_DIR}/QuibVersion4.cmake)
  quib_version4(CPACK_QUIB_VERSION4 "${CPACK_PACKAGE_VERSION}")
  if(CPACK_QUIB_SIGN_COMMAND)
    string(APPEND CPACK_NSIS_DEFINES "\n!define QUIB_SIGN_COMMAND '${CPACK_QUIB_SIGN_COMMAND}'")
  endif()
endif()
