# Writes a C++ source holding every PNG of PNG_DIR as a byte array, keyed by the
# number in its file name (128.png is resource 128 of type "PNG"), and every
# PNG of PNG_DIR/2x, the same pictures drawn twice as fine for scaled
# desktops, in a second table. With -DCORRUPT=ON every file is spoiled
# instead, for the corrupt-skin test build, and the second table is empty.
set(body "// Generated at build time from res/png; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace rt::res {\nstruct EmbeddedResource { unsigned id; const char* type; const std::uint8_t* data; std::size_t size; };\n")

# embed(<table variable> <array prefix> <png>...): the arrays of the PNGs go
# into body, their entries into the table.
function(embed table_var prefix)
  set(entries "")
  foreach(png ${ARGN})
    get_filename_component(name ${png} NAME_WE)
    if(NOT name MATCHES "^[0-9]+$")
      continue()
    endif()
    file(READ ${png} hex HEX)
    string(LENGTH "${hex}" hexlen)
    if(CORRUPT)
      # The corrupt skin of the test build: in turn, a file cut off in its
      # middle, a PNG signature followed by garbage, and garbage alone.
      math(EXPR kind "${name} % 3")
      math(EXPR half "${hexlen} / 4 * 2")
      if(kind EQUAL 0)
        string(SUBSTRING "${hex}" 0 ${half} hex)
      else()
        string(RANDOM LENGTH ${half} ALPHABET 0123456789abcdef RANDOM_SEED ${name} garbage)
        if(kind EQUAL 1)
          set(hex "89504e470d0a1a0a${garbage}")
        else()
          set(hex "${garbage}")
        endif()
      endif()
      string(LENGTH "${hex}" hexlen)
    endif()
    math(EXPR size "${hexlen} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "static const std::uint8_t ${prefix}_${name}[] = {${bytes}};\n")
    string(APPEND entries "    {${name}u, \"PNG\", ${prefix}_${name}, ${size}u},\n")
  endforeach()
  set(body "${body}" PARENT_SCOPE)
  set(${table_var} "${entries}" PARENT_SCOPE)
endfunction()

file(GLOB pngs ${PNG_DIR}/*.png)
list(SORT pngs)
embed(table png ${pngs})
set(fine_pngs "")
if(NOT CORRUPT)
  file(GLOB fine_pngs ${PNG_DIR}/2x/*.png)
  list(SORT fine_pngs)
endif()
embed(fine png2x ${fine_pngs})
string(APPEND body "extern const EmbeddedResource kEmbeddedResources[] = {\n${table}    {0u, nullptr, nullptr, 0u},\n};\n")
string(APPEND body "extern const EmbeddedResource kEmbeddedFineResources[] = {\n${fine}    {0u, nullptr, nullptr, 0u},\n};\n")
string(APPEND body "}  // namespace rt::res\n")
file(WRITE ${OUT} "${body}")
