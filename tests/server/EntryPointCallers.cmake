# Only the render library's entry points call down into the server library and the engine:
# nothing below them calls them back, and no tool carries them. Every function the export
# folder's library defines is looked for among the functions each given static library leaves
# to others and among those each given program defines.
#   cmake -DNM=<nm> -DEXPORTS=<export library> -DLIBRARIES=<libs> -DPROGRAMS=<programs> -P EntryPointCallers.cmake
cmake_minimum_required(VERSION 3.22)

# The names nm lists with the given type letter ("T" defined code, "U" undefined) for a file.
function(symbols out type file)
  execute_process(COMMAND ${NM} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "${NM} ${file}: ${why}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f ]* ${type} (.+)$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbols(entries T ${EXPORTS})
if(NOT "OpenEffect" IN_LIST entries OR NOT "ProcessFrame" IN_LIST entries)
  message(FATAL_ERROR "${EXPORTS} does not define the entry points: ${entries}")
endif()

set(found)
foreach(kind IN ITEMS LIBRARIES PROGRAMS)
  set(type U)
  set(verb calls)
  if(kind STREQUAL "PROGRAMS")
    set(type T)
    set(verb carries)
  endif()
  foreach(file IN LISTS ${kind})
    symbols(names ${type} ${file})
    foreach(name IN LISTS names)
      if(name IN_LIST entries)
        list(APPEND found "${file} ${verb} ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "Below the entry points:\n${found}")
endif()
