# The "01 Soft Wipe" preset through the render library and the render server program, side by
# side with a bare EGL frame of the same shader and with memcpy of the request's bytes.
if(TARGET packaged_effects AND TARGET QivServerLibrary AND TARGET stock_tarles)
  fx_benchmark(frame_paths frame_paths.cpp DEPS fx_tool_common fx_renderlink fx_shader_gl Threads::Threads)
  target_include_directories(frame_paths PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(frame_paths PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                 QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>"
                                                 FX_PACKAGE_DIR="${FX_PACKAGE_DIR}"
                                                 FX_STOCK_DIR="${FX_STOCK_DIR}"
                                                 FX_EFFECTS_DIR="${PROJECT_SOURCE_DIR}/effects")
  add_dependencies(frame_paths QivServer QivServerLibrary packaged_effects stock_tarles)
endif()
