# Writes the libraries a shared object needs, directly or not, as their
# names (one a line, those that need others after them, so that a library's
# own needs come before it), for the program's loading thread to load one by
# one before the object itself (see gtk_web_loader.cpp). Without ldd the
# list is empty and the object is loaded in one go.
#   cmake -DOBJECT=<shared object> -DOUT=<list> -P ModuleLibraries.cmake
find_program(LDD ldd)
set(names "")
if(LDD)
  execute_process(COMMAND ${LDD} ${OBJECT} OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # "	libname.so.N => /path/libname.so.N (0x...)"
      if(line MATCHES "^[ \t]*([^ \t/]+) => /")
        list(PREPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
endif()
list(JOIN names "\n" text)
file(WRITE ${OUT}.new "${text}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
