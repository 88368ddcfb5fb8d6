# The Windows edition, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake):
# the program's own code, unchanged, over the framework classes of
# src/runtime/afx and the Windows side of the framework in src/runtime/win,
# which call the platform itself (user32, gdi32, GDI+, shell32, ole32,
# WinINet and the WebBrowser control). Nothing of the Linux runtime is built.
#
# The program's files include the runtime's headers by their usual names
# ("runtime/shell/shellapi.h"); here those names lead to the headers of
# src/runtime/win/include, which include the platform's own. The include
# folder is made of links (build-win/layers/windows) so that a header of the
# Linux runtime cannot be reached by mistake.

set(LUMO_WIN_INCLUDE ${CMAKE_BINARY_DIR}/layers/windows)
file(REMOVE_RECURSE ${LUMO_WIN_INCLUDE})
function(lumo_win_offer target_path source_path)
  set(link ${LUMO_WIN_INCLUDE}/${target_path})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${source_path} ${link} SYMBOLIC)
endfunction()
foreach(folder platform toolkit launcher game app)
  lumo_win_offer(${folder} src/${folder})
endforeach()
lumo_win_offer(res/resource.h res/resource.h)
lumo_win_offer(runtime/afx/afxwin.h src/runtime/afx/afxwin.h)
lumo_win_offer(runtime/afx/afx_internal.h src/runtime/afx/afx_internal.h)
lumo_win_offer(runtime/shell/program.h src/runtime/shell/program.h)
file(GLOB_RECURSE LUMO_WIN_HEADERS RELATIVE ${PROJECT_SOURCE_DIR}/src/runtime/win/include
     ${PROJECT_SOURCE_DIR}/src/runtime/win/include/*.h)
foreach(header IN LISTS LUMO_WIN_HEADERS)
  lumo_win_offer(${header} src/runtime/win/include/${header})
endforeach()

# GetProcAddress returns FARPROC, which every caller casts to the function's
# own type; GCC's cast check only lets void (*)(void) through.
list(APPEND LUMO_WARNINGS -Wno-cast-function-type)
set(LUMO_WIN_DEFINES UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
set(LUMO_WIN_LIBS gdiplus wininet comctl32 shlwapi shell32 ole32 oleaut32 uuid advapi32 user32 gdi32)

# ---- the framework over the platform
add_library(rt_win STATIC
  src/runtime/afx/afx_app.cpp src/runtime/afx/afx_dc.cpp src/runtime/afx/afx_dialog.cpp
  src/runtime/afx/afx_string.cpp src/runtime/afx/afx_wnd.cpp
  src/runtime/core/browser_text.cpp
  src/runtime/win/afx_html_win.cpp src/runtime/win/win_runtime.cpp)
target_compile_options(rt_win PRIVATE ${LUMO_WARNINGS})
target_compile_definitions(rt_win PUBLIC ${LUMO_WIN_DEFINES})
target_include_directories(rt_win PUBLIC ${LUMO_WIN_INCLUDE})
target_link_libraries(rt_win PUBLIC ${LUMO_WIN_LIBS})

# ---- the program's own code, the same files as on Linux
file(GLOB LUMO_SRC CONFIGURE_DEPENDS
  src/platform/*.cpp src/toolkit/*.cpp src/launcher/*.cpp src/game/*.cpp src/app/*.cpp)
list(FILTER LUMO_SRC EXCLUDE REGEX ".*/app/(the_app|lumo_app|edition)\\.cpp$")
add_library(lumo STATIC ${LUMO_SRC})
target_compile_options(lumo PRIVATE ${LUMO_WARNINGS})
target_link_libraries(lumo PUBLIC rt_win)
# The edition's values: the application class's hooks and the program's
# identity, from the edition file as on Linux.
include(${PROJECT_SOURCE_DIR}/cmake/Edition.cmake)
add_library(lumo_edition OBJECT ${PROJECT_SOURCE_DIR}/src/app/lumo_app.cpp ${PROJECT_SOURCE_DIR}/src/app/edition.cpp)
target_compile_options(lumo_edition PRIVATE ${LUMO_WARNINGS})
target_link_libraries(lumo_edition PRIVATE lumo)
lumo_edition_definitions(lumo_edition)

# ---- resources: artwork, dialog templates, icon and manifest
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LUMO_ICO ${CMAKE_BINARY_DIR}/generated/lumo.ico)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${LUMO_ICO}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/png_to_ico.py ${PROJECT_SOURCE_DIR}/res/png/128.png ${LUMO_ICO}
  DEPENDS ${PROJECT_SOURCE_DIR}/res/png/128.png ${PROJECT_SOURCE_DIR}/tools/png_to_ico.py
  COMMENT "Making the program's icon")
file(GLOB LUMO_PNGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/png/*.png)
set(LUMO_RC ${PROJECT_SOURCE_DIR}/res/win/lumo.rc)
set_source_files_properties(${LUMO_RC} PROPERTIES
  OBJECT_DEPENDS "${LUMO_ICO};${LUMO_PNGS};${PROJECT_SOURCE_DIR}/res/win/lumo-client.manifest;${PROJECT_SOURCE_DIR}/res/resource.h")
# windres finds the files the script names through these folders.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${PROJECT_SOURCE_DIR}/res -I${PROJECT_SOURCE_DIR}/res/win -I${CMAKE_BINARY_DIR}/generated")
add_library(lumo_res OBJECT ${LUMO_RC})

add_executable(lumo-client WIN32 src/app/the_app.cpp src/runtime/win/win_main.cpp)
target_compile_options(lumo-client PRIVATE ${LUMO_WARNINGS})
target_link_libraries(lumo-client PRIVATE lumo_res lumo_edition lumo)
target_link_options(lumo-client PRIVATE -municode)
set_target_properties(lumo-client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Test programs run under Wine, in the prefix of build-win/wine that
# tools/wine_test.sh prepares (tools/wine_env.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine_run.sh ${CMAKE_BINARY_DIR}/wine)
enable_testing()
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/win/CMakeLists.txt)
  add_subdirectory(tests/win)
endif()
