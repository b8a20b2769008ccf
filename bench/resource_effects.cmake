# One 1080p frame of every plug-in build's packaged resource file through the render library,
# against the sample cross-dissolve through the same library.
if(TARGET packaged_effects AND TARGET QivServerLibrary)
  fx_benchmark(resource_effects resource_effects.cpp DEPS fx_tool_common fx_engine fx_tool_pictures)
  target_include_directories(resource_effects PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(resource_effects PRIVATE QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>"
                                                      FX_PACKAGE_DIR="${FX_PACKAGE_DIR}"
                                                      FX_EFFECTS_DIR="${PROJECT_SOURCE_DIR}/effects")
  add_dependencies(resource_effects QivServerLibrary packaged_effects)
endif()
