# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): what differs between
# the Windows setup and the zip. Bracket texts go to NSIS exactly as written.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
  # A 64-bit setup for a 64-bit program: the real Program Files and registry view, and no
  # 32-bit layer needed to run it (Wine included).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALLED_ICON_NAME [=[bin\quib.exe]=])
  # A file name cannot hold a colon: the entries' descriptions carry the full title.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (attiva).lnk" "$SYSDIR\schtasks.exe" `/Create /F /TN "Quib aggiornamento automatico" /SC DAILY /ST 20:30 /RI 30 /ET 23:30 /TR "\"$INSTDIR\bin\quib.exe\" --update --if-needed"` "$INSTDIR\bin\quib.exe" 0 SW_SHOWMINIMIZED "" "Quib: aggiornamento automatico (attiva)"
  CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (disattiva).lnk" "$SYSDIR\schtasks.exe" `/Delete /F /TN "Quib aggiornamento automatico"` "$INSTDIR\bin\quib.exe" 0 SW_SHOWMINIMIZED "" "Quib: aggiornamento automatico (disattiva)"
]=])
  set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (attiva).lnk"
  Delete "$SMPROGRAMS\$StartMenuFolder\Quib - aggiornamento automatico (disattiva).lnk"
]=])
  # The setup is for end users: the demo's tools stay in the zip.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_QUIB_BINARY_DIR};Quib;Unspecified;/")
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?" _v "${CPACK_PACKAGE_VERSION}")
  string(REPLACE "." ";" _v "${_v}")
  list(APPEND _v 0 0 0)
  list(SUBLIST _v 0 4 _v)
  string(JOIN "." CPACK_QUIB_VERSION4 ${_v})
  if(CPACK_QUIB_SIGN_COMMAND)
    string(APPEND CPACK_NSIS_DEFINES "\n!define QUIB_SIGN_COMMAND '${CPACK_QUIB_SIGN_COMMAND}'")
  endif()
endif()
