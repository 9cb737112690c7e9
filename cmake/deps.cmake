# Libraries from Debian's packages, found through pkg-config.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# RE2 linked from its archive when there is one: every match touches
# thread-local state, which from a shared library is a call into the dynamic
# loader; name searches over a million nodes run about 15% faster.
find_library(RE2_ARCHIVE NAMES libre2.a)
if(RE2_ARCHIVE)
  set_target_properties(PkgConfig::RE2 PROPERTIES INTERFACE_LINK_LIBRARIES "${RE2_ARCHIVE};Threads::Threads")
endif()
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# gio-unix-2.0: the desktop application launcher (launch_linux.cpp)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
if(TARNWICK_UI)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  # The window on the desktop's accessibility bus: ATK and its AT-SPI adaptor.
  pkg_check_modules(ATK_BRIDGE REQUIRED IMPORTED_TARGET atk-bridge-2.0 atk)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(XFT REQUIRED IMPORTED_TARGET xft xrender xrandr)
  # Dear ImGui: Debian's static library already holds the GLFW and OpenGL 3
  # backends; its font rasteriser comes from stb.
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
  if(TARNWICK_TESTS)
    # Real key and mouse events for the tests that drive the real window.
    pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  endif()
endif()
