# Round trips through the render server program against memcpy of the same bytes.
fx_benchmark(server_transfer server_transfer.cpp DEPS fx_tool_common fx_foundation Threads::Threads)
target_include_directories(server_transfer PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(server_transfer PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>")
add_dependencies(server_transfer QivServer)
