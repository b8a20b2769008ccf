# Round trips through the render server program against memcpy of the same bytes.
fx_benchmark(server_transfer server_transfer.cpp DEPS fx_renderlink fx_foundation Threads::Threads)
# The test client, without the test programs' own main.
target_sources(server_transfer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/RenderClient.cpp
                                       ${PROJECT_SOURCE_DIR}/tests/support/TemporaryRoot.cpp)
target_include_directories(server_transfer PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(server_transfer PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>")
add_dependencies(server_transfer QivServer)
