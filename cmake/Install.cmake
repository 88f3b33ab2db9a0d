# What `cmake --install` puts under the prefix, laid out by GNUInstallDirs:
# the two programs, the SDL module of the tool's demo, the program's folder share/quillora/ (the sample guide,
# the fontconfig files of its stand-in faces), the desktop entry, the icons,
# the MIME package, the AppStream metainfo, the manual pages and the
# package's documents. What is generated is made in the build tree's share/
# as it will be installed, so the build tree and an install look alike.

set(QUILLORA_APP_ID example.harborlane.Quillora)
set(QUILLORA_BUILD_SHARE ${CMAKE_BINARY_DIR}/share)
set(QUILLORA_ICON_SIZES 48 64 128 256)

install(TARGETS quillora quillora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tool's demo loads its window from bin/../lib/quillora/.
install(TARGETS quillora-sdl LIBRARY DESTINATION lib/quillora)
install(FILES ${QUILLORA_SHARE_DIR}/Kestrelon/HL_Harbourton.PDB DESTINATION ${CMAKE_INSTALL_DATADIR}/quillora/Kestrelon)
install(FILES ${QUILLORA_FONTCONFIG_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillora/fonts)

# Icons drawn from the logo by the tool, at the sizes desktops look for.
set(QUILLORA_ICON_FILES)
foreach(size IN LISTS QUILLORA_ICON_SIZES)
    set(dir ${QUILLORA_BUILD_SHARE}/icons/hicolor/${size}x${size}/apps)
    add_custom_command(OUTPUT ${dir}/quillora.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND quillora-tool icon --size ${size} --out ${dir}/quillora.png
        DEPENDS quillora-tool VERBATIM)
    list(APPEND QUILLORA_ICON_FILES ${dir}/quillora.png)
    install(FILES ${dir}/quillora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(svg ${QUILLORA_BUILD_SHARE}/icons/hicolor/scalable/apps/quillora.svg)
add_custom_command(OUTPUT ${svg}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLORA_BUILD_SHARE}/icons/hicolor/scalable/apps
    COMMAND quillora-tool icon --svg --out ${svg}
    DEPENDS quillora-tool VERBATIM)
install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop's entries for the program and its databases.
set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/${QUILLORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/quillora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillora.xml)
configure_file(${desktop}/${QUILLORA_APP_ID}.metainfo.xml.in
    ${QUILLORA_BUILD_SHARE}/metainfo/${QUILLORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${QUILLORA_BUILD_SHARE}/metainfo/${QUILLORA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the package's documents, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(QUILLORA_GZIPPED)
function(quillora_gzip source output)
    configure_file(${source} ${output} @ONLY)
    add_custom_command(OUTPUT ${output}.gz
        COMMAND ${GZIP} -9nf -k ${output}
        DEPENDS ${output} VERBATIM)
    set(QUILLORA_GZIPPED ${QUILLORA_GZIPPED} ${output}.gz PARENT_SCOPE)
endfunction()
foreach(page quillora quillora-tool)
    quillora_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${QUILLORA_BUILD_SHARE}/man/man1/${page}.1)
    install(FILES ${QUILLORA_BUILD_SHARE}/man/man1/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/quillora)
quillora_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${QUILLORA_BUILD_SHARE}/doc/quillora/changelog)
install(FILES ${QUILLORA_BUILD_SHARE}/doc/quillora/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
    DESTINATION ${docdir})

add_custom_target(quillora_install_files ALL DEPENDS ${QUILLORA_ICON_FILES} ${svg} ${QUILLORA_GZIPPED})
