# Windows: quib.exe gets its icon and version details; the install folder, and the zip and the
# setup made from it, hold the Qt runtime. windeployqt does that where Qt has it; a cross build
# from Linux has none, so there the install copies what quib.exe loads with plain rules.
if(TARGET quib)
  enable_language(RC)
  set(QUIB_ICO ${PROJECT_SOURCE_DIR}/resources/windows/quib.ico)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/quib.rc.in ${PROJECT_BINARY_DIR}/quib.rc @ONLY)
  target_sources(quib PRIVATE ${PROJECT_BINARY_DIR}/quib.rc)

  if(TARGET Qt6::windeployqt)
    qt_generate_deploy_app_script(TARGET quib FILENAME_VARIABLE _quib_deploy_script
                                  NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${_quib_deploy_script})
  else()
    set(_qt_dlls Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::SerialPort)
    # Folder beside quib.exe => plugin. The banner is a JPEG; the window icon an ICO.
    set(_qt_plugins
        platforms Qt6::QWindowsIntegrationPlugin
        styles Qt6::QWindowsVistaStylePlugin
        tls Qt6::QSchannelBackendPlugin
        tls Qt6::QTlsBackendCertOnlyPlugin
        imageformats Qt6::QJpegPlugin
        imageformats Qt6::QICOPlugin)
    foreach(_dll ${_qt_dlls})
      install(FILES $<TARGET_FILE:${_dll}> DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    set(_pairs ${_qt_plugins})
    while(_pairs)
      list(POP_FRONT _pairs _folder _plugin)
      install(FILES $<TARGET_FILE:${_plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${_folder})
    endwhile()

    # The MinGW runtime that the programs and the Qt DLLs link.
    set(_mingw_runtime "")
    if(MINGW)
      foreach(_name libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_name}
                        OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
          message(FATAL_ERROR "The MinGW runtime ${_name} was not found beside ${CMAKE_CXX_COMPILER}")
        endif()
        get_filename_component(_path ${_path} REALPATH)
        list(APPEND _mingw_runtime ${_path})
      endforeach()
      install(FILES ${_mingw_runtime} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()

    # A cross build runs its programs and tests under Wine from the build folder: the same
    # runtime beside them, and the offscreen platform for the tests.
    if(CMAKE_CROSSCOMPILING)
      set(_dest $<TARGET_FILE_DIR:quib>)
      set(_copy "")
      foreach(_dll ${_qt_dlls} Qt6::Test)
        list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${_dll}> ${_dest})
      endforeach()
      set(_pairs ${_qt_plugins} platforms Qt6::QOffscreenIntegrationPlugin)
      while(_pairs)
        list(POP_FRONT _pairs _folder _plugin)
        list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E make_directory ${_dest}/${_folder}
             COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${_plugin}> ${_dest}/${_folder})
      endwhile()
      foreach(_path ${_mingw_runtime})
        list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_path} ${_dest})
      endforeach()
      add_custom_target(quib_windows_runtime ALL ${_copy} VERBATIM)
    endif()
  endif()
endif()
# The compiler's runtime libraries, for machines without the redistributable.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)
