# Run by the install step: writes the desktop entries of the controller and the browser into
# the XDG applications folder below the root (the install prefix). Each starts the installed
# program with the root it was installed under (VELQUIN_ROOT), so the programs find their
# folders wherever the root is. Needs FX_INSTALL_FOLDER and FX_SHARED_FOLDER.
string(REGEX REPLACE "/+$" "" root "${CMAKE_INSTALL_PREFIX}")
set(program "${root}/${FX_INSTALL_FOLDER}/System/UI/Velquin FX.app/Contents/MacOS/Velquin FX")
set(icon "${root}/usr/share/icons/hicolor/scalable/apps/velquin-fx.svg")
set(library "${root}/${FX_SHARED_FOLDER}/Transitions/Tessaro")

# A desktop entry's quoted argument: backslash before '"', '`', '$' and '\'.
function(fx_desktop_quote text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "`" "\\`" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

fx_desktop_quote("${program}" programArgument)
fx_desktop_quote("${library}" libraryArgument)
set(start "${programArgument}")
if(NOT root STREQUAL "")
  fx_desktop_quote("VELQUIN_ROOT=${root}" rootSetting)
  set(start "env ${rootSetting} ${programArgument}")
endif()

set(folder "${root}/usr/share/applications")
file(MAKE_DIRECTORY "${folder}")
message(STATUS "Installing: ${folder}/velquin-fx-controller.desktop")
file(WRITE "${folder}/velquin-fx-controller.desktop"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Velquin FX Controller\n"
  "Comment=Renderer choice and installed products of the Velquin plug-ins\n"
  "Exec=${start}\n"
  "TryExec=${program}\n"
  "Icon=${icon}\n"
  "Terminal=false\n"
  "Categories=AudioVideo;Video;Settings;\n")
message(STATUS "Installing: ${folder}/velquin-fx-browser.desktop")
file(WRITE "${folder}/velquin-fx-browser.desktop"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Velquin FX Browser\n"
  "Comment=Browse the Velquin transition presets\n"
  "Exec=${start} ${libraryArgument} TW\n"
  "TryExec=${program}\n"
  "Icon=${icon}\n"
  "Terminal=false\n"
  "Categories=AudioVideo;Video;\n")
