# Fails when a file of the engine includes a header of the interface's
# toolkits (Dear ImGui, GLFW, X11, GTK or GDK). The engine must build, and be
# tested, without any of them; only src/ui may include them.
#
#   cmake -DSOURCE_DIR=<src> -DSTAMP=<file> -P check_toolkit_includes.cmake
#
# Every file below SOURCE_DIR counts, except those below SOURCE_DIR/ui. On
# success the stamp file is touched, so the build runs the check again only
# when an engine file changes.
if(NOT SOURCE_DIR OR NOT STAMP)
  message(FATAL_ERROR "check_toolkit_includes.cmake needs SOURCE_DIR and STAMP")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/*")
# #include <imgui.h>, "imgui_internal.h", <GLFW/glfw3.h>, <X11/Xlib.h>,
# <gtk/gtk.h>, <gdk/gdkx.h> ...
set(toolkit_include "^[ \t]*#[ \t]*include[ \t]*[<\"](imgui[^>\"]*|GLFW/[^>\"]*|X11/[^>\"]*|gtk/[^>\"]*|gdk/[^>\"]*|gtk-3.0/[^>\"]*)[>\"]")
set(found "")
foreach(file IN LISTS files)
  if(file MATCHES "^${SOURCE_DIR}/ui/" OR NOT file MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc)$")
    continue()
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${toolkit_include}")
      file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
      string(APPEND found "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "The engine may not include toolkit headers (only src/ui may):${found}")
endif()
file(TOUCH "${STAMP}")
