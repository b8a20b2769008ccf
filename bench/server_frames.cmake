# One frame through the render server program against the same frame through the render library.
fx_benchmark(server_frames server_frames.cpp DEPS fx_engine fx_renderlink Threads::Threads)
# The test client and the loaded library, without the test programs' own main.
target_sources(server_frames PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/RenderClient.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/support/TemporaryRoot.cpp)
target_include_directories(server_frames PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(server_frames PRIVATE QIVSERVER_PATH="$<TARGET_FILE:QivServer>"
                                                 QIVSERVER_LIBRARY_PATH="$<TARGET_FILE:QivServerLibrary>")
add_dependencies(server_frames QivServer QivServerLibrary)
