# Writes the libraries a shared object needs, directly or not, by name, one a
# line, in the order the program's loading thread loads them before the
# object itself (see gtk_web_loader.cpp): first those with few relocations,
# those that need others after them (as ldd lists them, backwards); then a
# line "-"; then those with many relocations (each holds the dynamic loader's
# lock for several milliseconds), fewest first, which the program loads only
# once its first window is on screen. Without ldd the list is empty and the
# object is loaded in one go; without readelf every library counts as light.
#   cmake -DOBJECT=<shared object> -DOUT=<list> [-DREADELF=<readelf>] -P ModuleLibraries.cmake
set(heavy_relocations 20000)
find_program(LDD ldd)
set(light "")
set(heavy "")
if(LDD)
  execute_process(COMMAND ${LDD} ${OBJECT} OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # "	libname.so.N => /path/libname.so.N (0x...)"
      if(NOT line MATCHES "^[ \t]*([^ \t/]+) => (/[^ \t]+)")
        continue()
      endif()
      set(name ${CMAKE_MATCH_1})
      set(path ${CMAKE_MATCH_2})
      set(relocations 0)
      if(READELF)
        execute_process(COMMAND ${READELF} -SW ${path} OUTPUT_VARIABLE sections ERROR_QUIET)
        string(REGEX MATCHALL "\\.rela\\.(dyn|plt) +[A-Z]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+" tables "${sections}")
        foreach(table IN LISTS tables)
          string(REGEX MATCH "[0-9a-f]+$" size ${table})
          math(EXPR relocations "${relocations} + 0x${size} / 24")
        endforeach()
      endif()
      if(relocations GREATER heavy_relocations)
        # Zero-padded, so that sorting the text sorts the counts.
        string(LENGTH ${relocations} digits)
        math(EXPR pad "10 - ${digits}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND heavy "${zeros}${relocations} ${name}")
      else()
        list(PREPEND light ${name})
      endif()
    endforeach()
  endif()
endif()
list(SORT heavy)
list(TRANSFORM heavy REPLACE "^[0-9]+ " "")
list(JOIN light "\n" text)
list(JOIN heavy "\n" late)
file(WRITE ${OUT}.new "${text}\n-\n${late}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
