# The configure step reads the build table whatever its layout: as written, with each field on
# a line of its own, with the whole table on one line, and, where clang-format is installed, as
# clang-format writes the file in the project's style with a column limit. Every layout gives
# the same nineteen rows.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> [-DCLANG_FORMAT=<program>] -P BuildTableLayouts.cmake
include(${SOURCE_DIR}/cmake/FxBuildTable.cmake)
set(table ${SOURCE_DIR}/src/plugin/FxBuilds.h)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

fx_read_build_table(${table} expected)
list(LENGTH expected count)
if(NOT count EQUAL 19)
  message(FATAL_ERROR "The table as written reads as ${count} rows, not 19")
endif()
set(names)
foreach(row IN LISTS expected)
  fx_build_table_name("${row}" name)
  list(APPEND names ${name})
endforeach()
list(GET names 0 first)
list(GET names 18 last)
if(NOT first STREQUAL "TessaroG" OR NOT last STREQUAL "Effscope")
  message(FATAL_ERROR "The rows read as ${names}")
endif()

file(READ ${table} text)
# Each field on a line of its own, spaces inside the braces, another indent.
string(REPLACE "    {\"" "  { \"" wrapped "${text}")
string(REPLACE "\", " "\",\n        " wrapped "${wrapped}")
string(REPLACE "0},\n" "0 },\n" wrapped "${wrapped}")
file(WRITE ${WORK_DIR}/wrapped.h "${wrapped}")
# The whole table on one line.
string(REPLACE "},\n    {" "}, {" oneline "${text}")
file(WRITE ${WORK_DIR}/oneline.h "${oneline}")
set(layouts wrapped oneline)
if(CLANG_FORMAT)
  # The project's style with a column limit, so the long rows are broken as a formatter breaks them.
  file(READ ${SOURCE_DIR}/.clang-format style)
  string(REGEX REPLACE "\nColumnLimit: [0-9]+" "\nColumnLimit: 100" style "${style}")
  file(WRITE ${WORK_DIR}/.clang-format "${style}")
  file(COPY ${table} DESTINATION ${WORK_DIR}/formatted)
  execute_process(COMMAND ${CLANG_FORMAT} -i --style=file:${WORK_DIR}/.clang-format ${WORK_DIR}/formatted/FxBuilds.h
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-format failed on the table: ${result}")
  endif()
  file(RENAME ${WORK_DIR}/formatted/FxBuilds.h ${WORK_DIR}/formatted.h)
  list(APPEND layouts formatted)
endif()

foreach(layout IN LISTS layouts)
  file(READ ${WORK_DIR}/${layout}.h changed)
  if(changed STREQUAL text)
    message(FATAL_ERROR "The ${layout} layout is the table as written")
  endif()
  fx_read_build_table(${WORK_DIR}/${layout}.h rows)
  if(NOT rows STREQUAL expected)
    message(FATAL_ERROR "The ${layout} layout reads as\n${rows}\nnot\n${expected}")
  endif()
  message(STATUS "${layout}: the same 19 rows")
endforeach()
