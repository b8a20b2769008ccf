# Resident memory of frames whose depth switches, against frames at one depth: the Tessaro
# plug-in in the simulated host, rendering through the render library.
if(TARGET fx_host_sim AND TARGET QivServer AND TARGET QivServerLibrary)
  fx_benchmark(depth_memory depth_memory.cpp DEPS fx_tool_common fx_host_sim)
  target_compile_definitions(depth_memory PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                  QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>"
                                                  FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(depth_memory QivServer QivServerLibrary ${FX_PLUGIN_TARGETS} fx_plugin_resources)
endif()
