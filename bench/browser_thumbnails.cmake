# The browser listing 50 presets at 640 x 360: thumbnails through the render front in library
# mode and in server mode, against the engine's own frame entry for the same blocks.
if(TARGET fx_browser_app AND TARGET QivServerLibrary AND TARGET packaged_effects)
  fx_benchmark(browser_thumbnails browser_thumbnails.cpp DEPS fx_tool_common_qt fx_browser_app ${CMAKE_DL_LIBS})
  target_include_directories(browser_thumbnails PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(browser_thumbnails PRIVATE FX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                        FX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(browser_thumbnails QivServer QivServerLibrary packaged_effects stock_tarles preview_pictures)
endif()
