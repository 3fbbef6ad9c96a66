# Windows: quib.exe gets its icon and version details; the install folder, and the zip and the
# setup made from it, hold the Qt runtime. windeployqt does that where Qt has it; a cross build
# from Linux has none, so there the install copies what quib.exe loads with plain rules.
if(TARGET quib)
  enable_language(RC)
  set(_win ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(QUIB_ICO ${PROJECT_SOURCE_DIR}/resources/windows/quib.ico)
  include(${CMAKE_CURRENT_LIST_DIR}/QuibVersion4.cmake)
  quib_version4(QUIB_VERSION4 ${PROJECT_VERSION})
  # The numeric form in version resources: 2.3.1 -> 2,3,1,0.
  string(REPLACE "." "," QUIB_VERSION_RC ${QUIB_VERSION4})
  set(QUIB_VERSION ${PROJECT_VERSION})
  configure_file(${_win}/quib.manifest ${PROJECT_BINARY_DIR}/quib.manifest @ONLY)
  set(QUIB_MANIFEST ${PROJECT_BINARY_DIR}/quib.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/quib.rc.in ${PROJECT_BINARY_DIR}/quib.rc @ONLY)
  target_sources(quib PRIVATE ${PROJECT_BINARY_DIR}/quib.rc)

  # quib.com: the console form of quib.exe, beside it. Static, so it needs no DLL to start.
  add_executable(quib_console ${_win}/quib_console.cpp ${_win}/command_tail.h)
  set_target_properties(quib_console PROPERTIES OUTPUT_NAME quib SUFFIX .com
                        RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:quib>)
  target_link_options(quib_console PRIVATE -municode -static)
  set(QUIB_FILE_DESCRIPTION "Quib (console)")
  set(QUIB_FILE_NAME quib.com)
  set(QUIB_MANIFEST_RESOURCE "")
  configure_file(${_win}/version.rc.in ${PROJECT_BINARY_DIR}/packaging-windows/quib_console.rc @ONLY)
  target_sources(quib_console PRIVATE ${PROJECT_BINARY_DIR}/packaging-windows/quib_console.rc)
  install(TARGETS quib_console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The setup's Uninstall.exe, which waits for the uninstall; only the setup holds it. The
  # uninstaller it starts needs administrator rights, and a program started without them by
  # CreateProcess fails (error 740): Windows asks for them when Uninstall.exe starts instead.
  add_executable(quib_uninstall_wait WIN32 ${_win}/uninstall_wait.cpp ${_win}/command_tail.h
                                           ${_win}/running_quib.h)
  set_target_properties(quib_uninstall_wait PROPERTIES OUTPUT_NAME Uninstall
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/packaging-windows)
  target_link_options(quib_uninstall_wait PRIVATE -municode -static -s)
  set(QUIB_FILE_DESCRIPTION "Quib uninstall")
  set(QUIB_FILE_NAME Uninstall.exe)
  configure_file(${_win}/uninstall.manifest ${PROJECT_BINARY_DIR}/packaging-windows/uninstall.manifest @ONLY)
  set(QUIB_MANIFEST_RESOURCE "1 24 \"${PROJECT_BINARY_DIR}/packaging-windows/uninstall.manifest\"")
  configure_file(${_win}/version.rc.in ${PROJECT_BINARY_DIR}/packaging-windows/uninstall.rc @ONLY)
  target_sources(quib_uninstall_wait PRIVATE ${PROJECT_BINARY_DIR}/packaging-windows/uninstall.rc)
  # quib-wait.exe, which the setup runs before it replaces files in use; only the setup holds it.
  add_executable(quib_wait WIN32 ${_win}/quib_wait.cpp ${_win}/running_quib.h)
  set_target_properties(quib_wait PROPERTIES OUTPUT_NAME quib-wait
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/packaging-windows)
  target_link_options(quib_wait PRIVATE -municode -static -s)
  set(QUIB_FILE_DESCRIPTION "Quib setup: waits for Quib to end")
  set(QUIB_FILE_NAME quib-wait.exe)
  set(QUIB_MANIFEST_RESOURCE "")
  configure_file(${_win}/version.rc.in ${PROJECT_BINARY_DIR}/packaging-windows/quib_wait.rc @ONLY)
  target_sources(quib_wait PRIVATE ${PROJECT_BINARY_DIR}/packaging-windows/quib_wait.rc)

  # In both packages: the licences, the notices of what ships beside quib.exe, a short README.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${_win}/licenses/ DESTINATION licenses)
  configure_file(${_win}/README.txt ${PROJECT_BINARY_DIR}/packaging-windows/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging-windows/README.txt DESTINATION .)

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
      # install(FILES) is not stripped by CPACK_STRIP_FILES: the build strips its own copies.
      find_program(QUIB_MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)
      set(_stripped "")
      foreach(_path ${_mingw_runtime})
        get_filename_component(_name ${_path} NAME)
        set(_out ${PROJECT_BINARY_DIR}/packaging-windows/${_name})
        add_custom_command(OUTPUT ${_out}
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging-windows
                           COMMAND ${QUIB_MINGW_STRIP} --strip-unneeded -o ${_out} ${_path}
                           DEPENDS ${_path} VERBATIM)
        list(APPEND _stripped ${_out})
      endforeach()
      add_custom_target(quib_mingw_runtime ALL DEPENDS ${_stripped})
      set(_mingw_runtime ${_stripped})
      install(FILES ${_mingw_runtime} DESTINATION ${CMAKE_INSTALL_BINDIR})
      # The demo's data service in the zip only, in a folder of its own with what it loads.
      if(TARGET quib-data-service)
        install(FILES ${_mingw_runtime} $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Network>
                DESTINATION demo COMPONENT demo)
      endif()
    endif()

    # A cross build runs its programs and tests under Wine from the build folder: the same
    # runtime beside them, and the offscreen platform for the tests.
    if(CMAKE_CROSSCOMPILING)
      set(_dest $<TARGET_FILE_DIR:quib>)
      set(_copy "")
      set(_test_dlls "")
      if(TARGET Qt6::Test)
        set(_test_dlls Qt6::Test)
      endif()
      foreach(_dll ${_qt_dlls} ${_test_dlls})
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
      add_dependencies(quib_windows_runtime quib_mingw_runtime)
    endif()
  endif()
endif()
# The compiler's runtime libraries, for machines without the redistributable.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)
