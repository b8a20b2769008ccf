# The install step: lays out the install folder and the shared folder below the install
# prefix, which stands for the file-system root (scripts/install passes VELQUIN_ROOT, "/" when
# it is unset): the render server program and the render library at the renderer paths the
# plug-in starts and loads them from, the plug-in bundles, the menu helper program where the
# plug-in starts it, the stock gradient maps with their library of reference files, the
# packaged effects (compiled effects, each plug-in build's resource file, presets, default
# settings), and the folders the engine and the plug-in read from.
set(FX_INSTALL_FOLDER "Library/Application Support/Velquin/Tavelline")
set(FX_SHARED_FOLDER "Users/Shared/Velquin/Tavelline")
string(SUBSTRING "${FX_PLUGIN_FOLDER}" 1 -1 FX_PLUGIN_FOLDER_RELATIVE)

# The gradient-map reference files name the maps by their final absolute path, so a staged
# install (DESTDIR) would leave them pointing at the staging folder: refused before anything
# is copied.
install(CODE "
  if(DEFINED ENV{DESTDIR} AND NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
    message(FATAL_ERROR \"A staged install (DESTDIR) is not supported; install with the final root as prefix.\")
  endif()")

# The plug-in's render front starts the server below its install location + "/System/CR":
# the "CG" bundle for renderer slots 0 and 1, the "OGL" bundle for the others.
if(TARGET QivServer)
  foreach(renderer CG OGL)
    install(TARGETS QivServer RUNTIME DESTINATION "${FX_INSTALL_FOLDER}/System/CR/${renderer}/QivServer.bundle/Contents/MacOS")
  endforeach()
endif()
# The browser and controller application, started by the plug-ins below the install folder.
if(TARGET VelquinFx)
  install(TARGETS VelquinFx RUNTIME DESTINATION "${FX_INSTALL_FOLDER}/System/UI/Velquin FX.app/Contents/MacOS")
endif()
# The help folder the controller's help text points at, with the help pages every plug-in build
# opens.
include(${CMAKE_CURRENT_LIST_DIR}/FxHelpPages.cmake)
install(FILES "${PROJECT_SOURCE_DIR}/src/browser_app/desktop/Velquin FX -- Getting Started.htm"
        DESTINATION "${FX_SHARED_FOLDER}/Help")
install(DIRECTORY "${FX_HELP_PAGES_DIR}/" DESTINATION "${FX_SHARED_FOLDER}/Help")
# Desktop entries of the controller and the browser in the XDG applications folder below the
# root, with their icon, so the desktop's menu offers them. They start the installed program
# with the root it was installed under.
if(TARGET VelquinFx)
  install(FILES "${PROJECT_SOURCE_DIR}/src/browser_app/desktop/velquin-fx.svg"
          DESTINATION "usr/share/icons/hicolor/scalable/apps")
  install(CODE "
    set(FX_INSTALL_FOLDER \"${FX_INSTALL_FOLDER}\")
    set(FX_SHARED_FOLDER \"${FX_SHARED_FOLDER}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/FxDesktopEntries.cmake\")")
endif()

# The browser's stock preview pictures into the shared System folder.
if(TARGET preview_pictures)
  install(FILES ${FX_PREVIEW_PICTURES_DIR}/dp1.bmp ${FX_PREVIEW_PICTURES_DIR}/dp2.bmp
                ${FX_PREVIEW_PICTURES_DIR}/dwp1.bmp ${FX_PREVIEW_PICTURES_DIR}/dwp2.bmp
          DESTINATION "${FX_SHARED_FOLDER}/System")
endif()
# The render library in the same bundles, where the front loads it in library mode.
if(TARGET QivServerLibrary)
  foreach(renderer CG OGL)
    install(TARGETS QivServerLibrary LIBRARY DESTINATION "${FX_INSTALL_FOLDER}/System/CR/${renderer}/QivServer.bundle/Contents/Frameworks")
  endforeach()
endif()

# The menu helper program, where the plug-in starts it.
if(TARGET VelquinFxUI)
  install(TARGETS VelquinFxUI RUNTIME DESTINATION "${FX_INSTALL_FOLDER}/System/UI/VelquinFxUI.app/Contents/MacOS")
endif()

# The packaged effects, laid out by the packaging tool as below the root: the compiled effects
# and default settings of the install folder, each plug-in build's bundle with its resource
# file, and the preset libraries of the shared folder. (The engine's error file of the
# packaging run, if any, stays behind.)
if(TARGET packaged_effects)
  install(DIRECTORY ${FX_PACKAGE_DIR}/ DESTINATION . PATTERN ".System" EXCLUDE)
endif()

# Stock gradient maps into the engine's shared gradient-map folder (a gradient-map path may
# name them with the "<TFFolder>" prefix), then their reference files into the shared
# folder's gradient-map library.
if(TARGET stock_tarles)
  install(DIRECTORY ${FX_STOCK_DIR}/pictures/ DESTINATION "${FX_INSTALL_FOLDER}/System/Tf")
  install(FILES ${FX_STOCK_TRG_FILES} DESTINATION "${FX_INSTALL_FOLDER}/System/Tf/Generated")
  install(CODE "
    execute_process(COMMAND \${CMAKE_COMMAND} -E env \"VELQUIN_ROOT=\${CMAKE_INSTALL_PREFIX}\" \"$<TARGET_FILE:stocktarles>\" library
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"stocktarles library failed: \${result}\")
    endif()")
endif()

# Folders that exist before anything is written into them: compiled effects and default
# settings of the engine; the preset libraries and the System folder of the shared folder (each
# user's exchange files and recent lists go in a folder of that user below it).
install(CODE "
  foreach(folder
      \"${FX_INSTALL_FOLDER}/System/Fx\"
      \"${FX_INSTALL_FOLDER}/System/Default Settings\"
      \"${FX_INSTALL_FOLDER}/System/Sf\"
      \"${FX_SHARED_FOLDER}/System\"
      \"${FX_SHARED_FOLDER}/Transitions\"
      \"${FX_SHARED_FOLDER}/Effects\")
    file(MAKE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
  endforeach()")

# Each preset library gets its favourites folder, where the plug-in's save panel opens and the
# browser lists the user's own presets (a library without one would send the first save to
# the library folder itself).
install(CODE "
  foreach(kind Transitions Effects)
    file(GLOB libraries LIST_DIRECTORIES true \"\${CMAKE_INSTALL_PREFIX}/${FX_SHARED_FOLDER}/\${kind}/*\")
    foreach(library IN LISTS libraries)
      if(IS_DIRECTORY \"\${library}\" AND NOT IS_SYMLINK \"\${library}\")
        file(MAKE_DIRECTORY \"\${library}/--My Favorites--\")
      endif()
    endforeach()
  endforeach()")

# The plug-in builds, each as its bundle in the plug-in folder: the object where the host loads
# it (its resource file comes with the packaged effects above).
if(FX_PLUGIN_TARGETS)
  foreach(build IN LISTS FX_PLUGIN_BUILDS)
    install(TARGETS fx_plugin_${build} LIBRARY DESTINATION "${FX_PLUGIN_FOLDER_RELATIVE}/${build}.plugin/Contents/MacOS")
  endforeach()
endif()

# The versions of the installed products, which the controller shows, recorded in the install
# folder (writable by its owner only), in the settings store's format.
install(CODE "
  set(versions \"\")
  foreach(product Fondelle Tessaro Brumelo Cubrix \"MB Tintolo\" \"Cinevra Pro\" \"Smirlo Pro\" FxEngine)
    string(APPEND versions \"KEY:SOFTWARE\\\\Velquin Software\\\\Virtuon\\\\V_\${product}\\r\\nVAL:${PROJECT_VERSION}\\r\\n\")
  endforeach()
  file(WRITE \"\${CMAKE_INSTALL_PREFIX}/${FX_INSTALL_FOLDER}/System/lmh.reg\" \"\${versions}\")")

# Installed once for every user of the machine: the shared System folder (the shared render
# settings and each user's own folder) and the libraries' favourites folders are shared
# folders, writable by all with the sticky bit so nobody removes or replaces another user's
# files; the install folder and the plug-in folder, which hold every program and library the
# system starts or loads, are writable by their owner only (from the maker's folder that holds
# each down), whatever the installing umask.
get_filename_component(FX_INSTALL_MAKER_FOLDER "${FX_INSTALL_FOLDER}" DIRECTORY)
get_filename_component(FX_PLUGIN_MAKER_FOLDER "${FX_PLUGIN_FOLDER_RELATIVE}" DIRECTORY)
install(CODE "
  set(shared \"\${CMAKE_INSTALL_PREFIX}/${FX_SHARED_FOLDER}/System\")
  file(GLOB favorites LIST_DIRECTORIES true
       \"\${CMAKE_INSTALL_PREFIX}/${FX_SHARED_FOLDER}/Transitions/*/--My Favorites--\"
       \"\${CMAKE_INSTALL_PREFIX}/${FX_SHARED_FOLDER}/Effects/*/--My Favorites--\")
  foreach(folder IN LISTS shared favorites)
    if(IS_DIRECTORY \"\${folder}\" AND NOT IS_SYMLINK \"\${folder}\")
      execute_process(COMMAND chmod 1777 \"\${folder}\" RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"cannot share \${folder}\")
      endif()
    endif()
  endforeach()
  foreach(folder \"${FX_INSTALL_MAKER_FOLDER}\" \"${FX_PLUGIN_MAKER_FOLDER}\")
    if(IS_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
      execute_process(COMMAND chmod -R go-w \"\${CMAKE_INSTALL_PREFIX}/\${folder}\" RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"cannot protect \${folder}\")
      endif()
    endif()
  endforeach()")

# The names of the shared System folder that every user's programs share are made here, owned
# by the installer, so that no user can take one first: the machine's render settings, which
# every user's controller writes ("lm.reg", 0666); the engine's settings, which the programs
# only read ("kfx.reg", 0644); and the browser's machine-wide settings, read when a user has
# none of their own ("fxb.ini", 0644).
install(CODE "
  execute_process(COMMAND sh \"${PROJECT_SOURCE_DIR}/cmake/FxSharedNames.sh\"
                          \"\${CMAKE_INSTALL_PREFIX}/${FX_SHARED_FOLDER}/System\"
                          lm.reg:0666 kfx.reg:0644 fxb.ini:0644
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"cannot make the shared names of the System folder\")
  endif()")
