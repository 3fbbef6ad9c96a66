# Windows: quib.exe gets its icon and version details, and the install runs windeployqt (through
# Qt's deploy script) so the install folder, and the zip made from it, hold the Qt runtime.
if(TARGET quib)
  enable_language(RC)
  set(QUIB_ICO ${PROJECT_SOURCE_DIR}/resources/windows/quib.ico)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/quib.rc.in ${PROJECT_BINARY_DIR}/quib.rc @ONLY)
  target_sources(quib PRIVATE ${PROJECT_BINARY_DIR}/quib.rc)

  qt_generate_deploy_app_script(TARGET quib FILENAME_VARIABLE _quib_deploy_script
                                NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${_quib_deploy_script})
endif()
# The compiler's runtime libraries, for machines without the redistributable.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)
