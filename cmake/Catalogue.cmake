# The program's message catalogues: po/<language>.po, compiled with msgfmt
# (package gettext) into <folder>/locale/<language>/LC_MESSAGES/<executable>.mo
# beside each executable, where the program finds them in a build tree, and
# installed under the locale folder of the prefix (share/locale), where the
# installed program finds them. The text domain is the executable's name, so
# that two editions installed side by side keep their own catalogues.
find_program(LUMO_MSGFMT msgfmt REQUIRED)
file(GLOB LUMO_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)

# lumo_edition_catalogues(<target> <folder> [INSTALL]): the catalogues of the
# edition's executable in <folder>/locale, made with <target>; INSTALL also
# installs them.
function(lumo_edition_catalogues target folder)
  cmake_parse_arguments(arg "INSTALL" "" "" ${ARGN})
  set(mos)
  foreach(po IN LISTS LUMO_PO_FILES)
    get_filename_component(language ${po} NAME_WE)
    set(dir ${folder}/locale/${language}/LC_MESSAGES)
    set(mo ${dir}/${EDITION_EXECUTABLE}.mo)
    add_custom_command(
      OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${LUMO_MSGFMT} --check --output-file=${mo} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${language} catalogue of ${EDITION_EXECUTABLE}")
    list(APPEND mos ${mo})
    if(arg_INSTALL)
      install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
    endif()
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${mos})
endfunction()

# `cmake --build build --target lumo_pot` writes the template po/lumo-client.pot
# afresh from the texts the code looks up with Tr; each po/<language>.po is
# then brought up to date with `msgmerge --update po/<language>.po po/lumo-client.pot`.
find_program(LUMO_XGETTEXT xgettext)
if(LUMO_XGETTEXT)
  file(GLOB_RECURSE LUMO_TEXT_SOURCES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/src/runtime/shell/*.cpp ${PROJECT_SOURCE_DIR}/src/runtime/afx/*.cpp
       ${PROJECT_SOURCE_DIR}/src/runtime/drivers/gtk/*.cpp)
  add_custom_target(lumo_pot
    COMMAND ${LUMO_XGETTEXT} --language=C++ --keyword=Tr --from-code=UTF-8 --add-comments=TRANSLATORS
            --package-name=lumo-client --package-version=${PROJECT_VERSION}
            --msgid-bugs-address=${EDITION_CONTACT} --no-location --sort-output
            --output=${PROJECT_SOURCE_DIR}/po/lumo-client.pot ${LUMO_TEXT_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Writing po/lumo-client.pot")
endif()
