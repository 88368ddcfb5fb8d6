# Installing the program of the selected edition, and its Debian package:
# the executable, the application-menu entry, the icon in the hicolor theme
# (rendered from the edition's SVG at build time), the AppStream metadata, the
# copyright file, the manual page, the changelog and the message catalogues
# (cmake/Catalogue.cmake). `cmake --install build` (with DESTDIR for a staging root) and
# `cpack -G DEB` in the build folder use these rules; tools/package.sh runs both.
include(GNUInstallDirs)

install(TARGETS lumo-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web engine module, in the program's own folder under the library
# folder, where the program looks for it (relative to its own folder); a
# module is not run, so it is not executable.
install(TARGETS lumo_web_engine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${EDITION_EXECUTABLE}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The installed executable and module without the compilers' names
# (.comment), which a plain strip keeps and Debian's tools remove.
if(CMAKE_OBJCOPY)
  foreach(installed ${CMAKE_INSTALL_BINDIR}/${EDITION_EXECUTABLE}
                    ${CMAKE_INSTALL_LIBDIR}/${EDITION_EXECUTABLE}/$<TARGET_FILE_NAME:lumo_web_engine>)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
                  COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The application-menu entry and the AppStream file, named after the
# application id.
set(dist ${CMAKE_BINARY_DIR}/dist)
# This version's release: its date and note, for the AppStream release list
# and the package's changelog.
set(LUMO_RELEASE_DATE 2026-12-16)
set(LUMO_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")
set(LUMO_RELEASE_NOTE "First release: the launcher, the login page and the game window.")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/app.desktop.in ${dist}/${EDITION_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/app.metainfo.xml.in ${dist}/${EDITION_APP_ID}.metainfo.xml @ONLY)
install(FILES ${dist}/${EDITION_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/${EDITION_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, the changelog and the copyright file (the licence, once),
# the first two compressed as Debian wants them (gzip -9n: no name or time
# inside, so that two builds give the same bytes).
string(TOUPPER ${EDITION_EXECUTABLE} EDITION_EXECUTABLE_UPPER)
set(LUMO_MAN_PORT_ENTRY "")
if(EDITION_SITE_PORT_VARIABLE)
  set(LUMO_MAN_PORT_ENTRY ".TP\n.B ${EDITION_SITE_PORT_VARIABLE}\nA port number: the edition's web sites on 127.0.0.1 or localhost are reached\non this port instead of their own (the demo site started on a free port).")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/manpage.1.in ${dist}/${EDITION_EXECUTABLE}.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/changelog.in ${dist}/changelog @ONLY)
# The licence's text as a copyright file's licence paragraph: each line one
# space in, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(LUMO_LICENSE_TEXT "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND LUMO_LICENSE_TEXT " ${line}\n")
endforeach()
string(REGEX REPLACE "\n$" "" LUMO_LICENSE_TEXT "${LUMO_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/copyright.in ${dist}/copyright @ONLY)
find_program(LUMO_GZIP gzip REQUIRED)
foreach(doc ${EDITION_EXECUTABLE}.1 changelog)
  add_custom_command(
    OUTPUT ${dist}/${doc}.gz
    COMMAND ${LUMO_GZIP} -9n -c ${dist}/${doc} > ${dist}/${doc}.gz
    DEPENDS ${dist}/${doc}
    COMMENT "Compressing ${doc}")
endforeach()
add_custom_target(lumo_docs ALL DEPENDS ${dist}/${EDITION_EXECUTABLE}.1.gz ${dist}/changelog.gz)
install(FILES ${dist}/${EDITION_EXECUTABLE}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dist}/changelog.gz ${dist}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${EDITION_EXECUTABLE})

# The icon: the SVG as the scalable size, and PNGs of the usual sizes made
# from it with rsvg-convert (librsvg2-bin). Without rsvg-convert only the
# scalable icon is installed, which the desktops that read SVG icons show.
set(icons ${CMAKE_BINARY_DIR}/icons/hicolor)
install(FILES ${EDITION_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${EDITION_APP_ID}.svg)
find_program(LUMO_RSVG_CONVERT rsvg-convert)
if(LUMO_RSVG_CONVERT)
  set(pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${icons}/${size}x${size}/apps/${EDITION_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/${size}x${size}/apps
      COMMAND ${LUMO_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
              --output ${png} ${EDITION_ICON}
      DEPENDS ${EDITION_ICON}
      COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(lumo_icons ALL DEPENDS ${pngs})
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
endif()


# ---- the Debian package (cpack -G DEB), named after the executable. Its
# library dependencies are computed by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${EDITION_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${EDITION_PUBLISHER})
set(CPACK_PACKAGE_CONTACT "${EDITION_PUBLISHER} <${EDITION_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${EDITION_SUMMARY})
# The long description wrapped at 72 columns, as Debian's tools show it.
string(REPLACE " " ";" words "${EDITION_DESCRIPTION}")
set(LUMO_DESCRIPTION "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line STREQUAL "")
    set(line "${word}")
  elseif(length GREATER 72)
    string(APPEND LUMO_DESCRIPTION "${line}\n")
    set(line "${word}")
  else()
    string(APPEND line " ${word}")
  endif()
endforeach()
string(APPEND LUMO_DESCRIPTION "${line}")
set(CPACK_PACKAGE_DESCRIPTION "${LUMO_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A web client of one game, installed as a program in bin (the games
# section would want it in /usr/games); the menu lists it among the games.
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${EDITION_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text on the settings button and its menu needs a CJK font; the
# launcher's translucency needs a compositor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xcompmgr | picom")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
