# Reads the build table of the plug-in shell (src/plugin/FxBuilds.h) for the configure step:
# one entry per row of `kFxBuilds`, each the row's initialiser with its white space folded
# ({"TessaroG", FxBuildKind::transition, "Tessaro Glass", ...}). The table may be laid out in
# any way the compiler takes: a row over several lines, spaces inside the braces, any indent.
function(fx_read_build_table table out)
  file(READ "${table}" text)
  # CMake lists split on ';', the brackets [ ] confuse them too; the table holds neither in a row.
  string(FIND "${text}" "kFxBuilds[]" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${table} holds no build table (kFxBuilds[])")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "};" stop)
  if(stop EQUAL -1)
    message(FATAL_ERROR "The build table of ${table} has no end")
  endif()
  string(SUBSTRING "${text}" 0 ${stop} text)
  string(FIND "${text}" "{" open)
  math(EXPR open "${open} + 1")
  string(SUBSTRING "${text}" ${open} -1 text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REGEX MATCHALL "{[^{}]*}" entries "${text}")
  set(rows)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^{ *" "{" entry "${entry}")
    string(REGEX REPLACE " *,? *}$" "}" entry "${entry}")
    string(REGEX REPLACE " *, *" ", " entry "${entry}")
    list(APPEND rows "${entry}")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# The bundle name of a row read by fx_read_build_table: its first field.
function(fx_build_table_name row out)
  string(REGEX MATCH "^{\"([A-Za-z0-9]+)\"," match "${row}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
