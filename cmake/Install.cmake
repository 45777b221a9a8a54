# Where an installed Quillmar puts its files (GNUInstallDirs), and the files generated from the
# executables' own command-line definitions: manual pages and shell completions.
include(GNUInstallDirs)

set(QUILLMAR_APP_ID org.quillmar.Quillmar)
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quillmar quillmar-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The script sandbox is started by the programs, never by people: a private program folder.
install(TARGETS quillmar-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quillmar)

install(FILES ${_packaging}/${QUILLMAR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${_packaging}/${QUILLMAR_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${QUILLMAR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${QUILLMAR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_packaging}/quillmar-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME quillmar.xml)
install(FILES ${_packaging}/icons/quillmar.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${_packaging}/icons/quillmar-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quillmar.png)
endforeach()
install(FILES ${_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmar)
# Debian wants the changelog and manual pages compressed, without time stamps (gzip -n).
find_program(QUILLMAR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${QUILLMAR_GZIP} -9nc ${_packaging}/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${_packaging}/changelog VERBATIM)
add_custom_target(quillmar_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmar)

# Manual pages and completions come from running the freshly built programs. A sanitizer or fuzz
# build would report its own findings instead, so those builds leave them out.
if(NOT QUILLMAR_SANITIZE AND NOT QUILLMAR_BUILD_FUZZ)
  set(_generated ${PROJECT_BINARY_DIR}/generated)
  add_custom_command(
    OUTPUT ${_generated}/quillmar-cli.1.gz ${_generated}/quillmar.1.gz ${_generated}/quillmar-cli.bash
           ${_generated}/_quillmar-cli
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_generated}
    COMMAND quillmar-cli manual > ${_generated}/quillmar-cli.1
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:quillmar> --manual
            > ${_generated}/quillmar.1
    COMMAND ${QUILLMAR_GZIP} -9nf ${_generated}/quillmar-cli.1 ${_generated}/quillmar.1
    COMMAND quillmar-cli completion bash > ${_generated}/quillmar-cli.bash
    COMMAND quillmar-cli completion zsh > ${_generated}/_quillmar-cli
    DEPENDS quillmar-cli quillmar
    COMMENT "Generating manual pages and shell completions"
    VERBATIM)
  add_custom_target(quillmar_docs ALL
    DEPENDS ${_generated}/quillmar-cli.1.gz ${_generated}/quillmar.1.gz ${_generated}/quillmar-cli.bash
            ${_generated}/_quillmar-cli)
  install(FILES ${_generated}/quillmar-cli.1.gz ${_generated}/quillmar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_generated}/quillmar-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME quillmar-cli)
  install(FILES ${_generated}/_quillmar-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()
