# One 1080p transition frame through a whole plug-in build in the simulated host (library mode
# and server mode) against the engine alone rendering the same block.
if(TARGET fx_host_sim AND TARGET QivServer AND TARGET QivServerLibrary)
  fx_benchmark(plugin_render plugin_render.cpp DEPS fx_tool_common fx_host_sim fx_renderlink fx_engine)
  target_compile_definitions(plugin_render PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                   QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>"
                                                   FX_PLUGIN_DIR="${FX_PLUGIN_DIR}")
  add_dependencies(plugin_render QivServer QivServerLibrary ${FX_PLUGIN_TARGETS} fx_plugin_resources)
endif()
