# One frame through the render server program against the same frame through the render library.
fx_benchmark(server_frames server_frames.cpp DEPS fx_tool_common fx_engine Threads::Threads)
target_include_directories(server_frames PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(server_frames PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                 QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>")
add_dependencies(server_frames QivServer QivServerLibrary)
