# Installing the program of the selected edition, and its Debian package:
# the executable, the application-menu entry, the icon in the hicolor theme
# (rendered from the edition's SVG at build time), the AppStream metadata and
# the licence. `cmake --install build` (with DESTDIR for a staging root) and
# `cpack -G DEB` in the build folder use these rules; tools/package.sh runs both.
include(GNUInstallDirs)

install(TARGETS lumo-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The application-menu entry and the AppStream file, named after the
# application id.
set(dist ${CMAKE_BINARY_DIR}/dist)
# The release date of this version, for the AppStream release list.
set(LUMO_RELEASE_DATE 2026-12-16)
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/app.desktop.in ${dist}/${EDITION_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/dist/app.metainfo.xml.in ${dist}/${EDITION_APP_ID}.metainfo.xml @ONLY)
install(FILES ${dist}/${EDITION_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/${EDITION_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${EDITION_EXECUTABLE})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${EDITION_EXECUTABLE}
        RENAME copyright)

# ---- the Debian package (cpack -G DEB), named after the executable. Its
# library dependencies are computed by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${EDITION_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${EDITION_PUBLISHER})
set(CPACK_PACKAGE_CONTACT "${EDITION_PUBLISHER} <${EDITION_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${EDITION_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION "A desktop client for the browser game ${EDITION_PRODUCT}: a launcher with the login page, then a game window. It needs an X11 display (or XWayland).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${EDITION_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text on the settings button and its menu needs a CJK font; the
# launcher's translucency needs a compositor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xcompmgr | picom")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
