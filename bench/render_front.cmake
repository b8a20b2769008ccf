# The render front: one 1080p two-input 8-bit frame in server mode against library mode, and
# the pixel transfer per layout and depth at 3840 x 2160 against memcpy of the same bytes.
if(TARGET QivServer AND TARGET QivServerLibrary)
  fx_benchmark(render_front render_front.cpp DEPS fx_tool_common fx_renderlink fx_engine)
  target_compile_definitions(render_front PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                  QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>")
  add_dependencies(render_front QivServer QivServerLibrary)
endif()
