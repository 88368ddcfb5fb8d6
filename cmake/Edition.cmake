# What an edition puts into its executable, from the EDITION_* variables of an
# edition file (editions/<name>.cmake) in the calling scope.

# lumo_edition_objects(<target> [CORRUPT]): an object library with the skin's
# PNGs embedded as resources (spoiled with CORRUPT, for the corrupt-skin
# test), the dialog templates, the application class's hooks with the sites
# and paths, and the program's identity (names, application id, version).
# The objects go straight into each executable, so the runtime and the
# program find them without knowing the edition.
function(lumo_edition_objects target)
  cmake_parse_arguments(arg "CORRUPT" "" "" ${ARGN})
  file(GLOB pngs CONFIGURE_DEPENDS ${EDITION_SKIN_DIR}/*.png ${EDITION_SKIN_DIR}/2x/*.png)
  set(resources ${CMAKE_BINARY_DIR}/generated/${target}_resources.cpp)
  set(corrupt OFF)
  if(arg_CORRUPT)
    set(corrupt ON)
  endif()
  add_custom_command(
    OUTPUT ${resources}
    COMMAND ${CMAKE_COMMAND} -DOUT=${resources} -DPNG_DIR=${EDITION_SKIN_DIR} -DCORRUPT=${corrupt}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${pngs} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding the PNG resources of ${target}")
  file(GLOB templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/*.cpp)
  add_library(${target} OBJECT ${templates} ${resources}
              ${PROJECT_SOURCE_DIR}/src/app/lumo_app.cpp ${PROJECT_SOURCE_DIR}/src/app/edition.cpp)
  target_compile_options(${target} PRIVATE ${LUMO_WARNINGS})
  target_link_libraries(${target} PRIVATE lumo)
  lumo_edition_definitions(${target})
endfunction()

# lumo_edition_definitions(<target>): the edition's values, as the compile
# definitions the application class's hooks and the program's identity read.
function(lumo_edition_definitions target)
  target_compile_definitions(${target} PRIVATE
    LUMO_PRODUCT="${EDITION_PRODUCT}" LUMO_APP_ID="${EDITION_APP_ID}"
    LUMO_EXECUTABLE="${EDITION_EXECUTABLE}" LUMO_VERSION="${PROJECT_VERSION}"
    LUMO_GAME_SITE="${EDITION_GAME_SITE}" LUMO_FORUM_SITE="${EDITION_FORUM_SITE}"
    LUMO_PAY_SITE="${EDITION_PAY_SITE}" LUMO_SERVICE_SITE="${EDITION_SERVICE_SITE}"
    LUMO_HOME_PATH="${EDITION_HOME_PATH}" LUMO_LOGIN_PATH="${EDITION_LOGIN_PATH}"
    LUMO_FORUM_PATH="${EDITION_FORUM_PATH}" LUMO_PAY_PATH="${EDITION_PAY_PATH}"
    LUMO_SERVICE_PATH="${EDITION_SERVICE_PATH}"
    LUMO_SITE_PORT_VARIABLE="${EDITION_SITE_PORT_VARIABLE}")
endfunction()

# lumo_edition_program(<target> <edition objects> <folder>): the real program
# (gtk driver) with those objects, named after the edition's executable and
# written into <folder>.
function(lumo_edition_program target objects folder)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/app/the_app.cpp
                 ${PROJECT_SOURCE_DIR}/src/runtime/drivers/gtk/gtk_main.cpp)
  lumo_target_setup(${target})
  target_link_libraries(${target} PRIVATE ${objects} lumo rt_gtk)
  # The web engine module (lumo_web_engine) uses the driver's and the
  # runtime's functions from the program, which exports them.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}
                        OUTPUT_NAME ${EDITION_EXECUTABLE} ENABLE_EXPORTS ON)
  add_dependencies(${target} lumo_web_engine)
  lumo_web_engine_beside(${target} ${folder})
endfunction()

# lumo_web_engine_beside(<target> <folder>): a program written into another
# folder than the build folder gets the module beside it there.
function(lumo_web_engine_beside target folder)
  if(NOT folder STREQUAL CMAKE_BINARY_DIR)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:lumo_web_engine> ${folder}/
      VERBATIM)
  endif()
endfunction()
