# Resident memory each of several plug-in builds' effects adds in one host process after its
# frames, in library mode and in server mode, at 1080p 8-bit and 4K float.
if(TARGET fx_host_sim AND TARGET QivServer AND TARGET QivServerLibrary)
  fx_benchmark(effect_memory effect_memory.cpp DEPS fx_tool_common fx_host_sim)
  target_compile_definitions(effect_memory PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                   QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>"
                                                   FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(effect_memory QivServer QivServerLibrary ${FX_PLUGIN_TARGETS} fx_plugin_resources)
endif()
