# Shared build rules: warnings, sanitizers and the small helpers every folder uses.

set(FX_WARNINGS -Wall -Wextra)
if(FX_WERROR)
  list(APPEND FX_WARNINGS -Werror)
endif()

# Results of the pixel and generator code must not depend on the compiler fusing
# multiply-adds, and nothing may be built with fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)

# The fuzzing build (fuzz/): clang, every library instrumented for libFuzzer's coverage, and
# the sanitizers on.
option(FX_FUZZ "Build the fuzzing harnesses of fuzz/ (clang, libFuzzer, ASan and UBSan)" OFF)
# Off: the harnesses without the sanitizers, to replay an input that was slow under them at
# the speed a release build has (fuzz/run builds them so in build-fuzz-release/).
option(FX_FUZZ_SANITIZE "Build the fuzzing harnesses with the sanitizers" ON)
if(FX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FX_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(FX_FUZZ_SANITIZE)
    set(FX_SANITIZE ON)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(FX_SANITIZE)
  # float-cast-overflow is not part of "undefined" for every compiler: a NaN or huge double
  # cast to an integer must stop the sanitizer build too.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# fx_sanitizer_defaults(<dir>)
# In the sanitizer build, gives every program made in <dir> and below the sanitizer's default
# options (cmake/SanitizerDefaults.cpp). Programs started with an empty environment get them too.
function(fx_sanitizer_defaults dir)
  if(NOT FX_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    fx_sanitizer_defaults(${subdir})
  endforeach()
endfunction()

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

function(fx_warnings target)
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE ${FX_WARNINGS})
  endif()
endfunction()

# fx_library(<name> [DEPS <targets...>] [SUBDIRS <folders...>])
# One library per source folder; every .cpp file of the folder belongs to it, and every .cpp
# file of the sub-folders named in SUBDIRS (a module grouped into folders by what they hold).
# Headers are included as "<folder>/<File>.h" from the src root.
function(fx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subdir IN LISTS ARG_SUBDIRS)
    file(GLOB subdir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp)
    list(APPEND sources ${subdir_sources})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    fx_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
