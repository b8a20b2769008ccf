# The browser on a generated library folder of 2000 presets: time until the window shows and
# until the thumbnails in view are filled, and the process's memory, against the old way of
# making every thumbnail before the window shows.
if(TARGET fx_browser_app AND TARGET QivServerLibrary AND TARGET packaged_effects)
  fx_benchmark(browser_library browser_library.cpp DEPS fx_tool_common_qt fx_browser_app)
  target_include_directories(browser_library PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(browser_library PRIVATE FX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                     FX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(browser_library QivServer QivServerLibrary packaged_effects stock_tarles preview_pictures)
endif()
