# The render front: one 1080p two-input 8-bit frame in server mode against library mode, and
# the pixel transfer per layout and depth at 3840 x 2160 against memcpy of the same bytes.
if(TARGET QivServer AND TARGET QivServerLibrary)
  fx_benchmark(render_front render_front.cpp DEPS fx_plugin fx_engine)
  # The front tests' renderer layout and effects, and the temporary root.
  target_sources(render_front PRIVATE ${PROJECT_SOURCE_DIR}/tests/plugin/render/RendererInstall.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/support/TemporaryRoot.cpp)
  target_include_directories(render_front PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/plugin/render)
  target_compile_definitions(render_front PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                  QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>")
  add_dependencies(render_front QivServer QivServerLibrary)
endif()
