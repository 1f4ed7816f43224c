# What the Wayland backend needs, found on this machine: libwayland-client, wayland-cursor and
# xkbcommon through pkg-config, wayland-scanner, and the protocol descriptions Debian installs
# (the core protocol with wayland-scanner, xdg-shell from wayland-protocols; the wlr protocols from librust-wayland-protocols-dev, which
# keeps them with its sources). Sets STRIPBAND_WAYLAND_FOUND and, when found, defines
# stripband_wayland_protocol(TARGET NAME XML), which generates a protocol's client code into the
# build tree at build time and adds it to TARGET.
set(STRIPBAND_WAYLAND_FOUND OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(STRIPBAND_WL QUIET IMPORTED_TARGET wayland-client wayland-cursor xkbcommon)
  # What the tests' and the benchmarks' clients link; the band opens it when it needs it.
  pkg_check_modules(STRIPBAND_WL_CLIENT QUIET IMPORTED_TARGET wayland-client)
  pkg_get_variable(STRIPBAND_WL_SCANNER wayland-scanner wayland_scanner)
  pkg_get_variable(STRIPBAND_WL_CORE_PROTOCOLS wayland-scanner pkgdatadir)
  pkg_get_variable(STRIPBAND_WL_PROTOCOLS wayland-protocols pkgdatadir)
endif()
file(GLOB STRIPBAND_WLR_PROTOCOL_DIRS
  /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
list(SORT STRIPBAND_WLR_PROTOCOL_DIRS COMPARE NATURAL ORDER DESCENDING)
set(STRIPBAND_WLR_PROTOCOLS "")
foreach(dir IN LISTS STRIPBAND_WLR_PROTOCOL_DIRS)
  if(EXISTS ${dir}/wlr-layer-shell-unstable-v1.xml AND
     EXISTS ${dir}/wlr-virtual-pointer-unstable-v1.xml AND
     EXISTS ${dir}/wlr-screencopy-unstable-v1.xml)
    set(STRIPBAND_WLR_PROTOCOLS ${dir})
    break()
  endif()
endforeach()
# The keyboard rules the backends share name keys by their X keysyms, which xkbcommon shares.
find_path(STRIPBAND_X_KEYSYM_DIR X11/keysym.h)

set(STRIPBAND_WL_CORE_XML ${STRIPBAND_WL_CORE_PROTOCOLS}/wayland.xml)
set(STRIPBAND_XDG_SHELL_XML ${STRIPBAND_WL_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml)
set(STRIPBAND_LAYER_SHELL_XML ${STRIPBAND_WLR_PROTOCOLS}/wlr-layer-shell-unstable-v1.xml)
set(STRIPBAND_VIRTUAL_POINTER_XML ${STRIPBAND_WLR_PROTOCOLS}/wlr-virtual-pointer-unstable-v1.xml)
set(STRIPBAND_SCREENCOPY_XML ${STRIPBAND_WLR_PROTOCOLS}/wlr-screencopy-unstable-v1.xml)

if(STRIPBAND_WL_FOUND AND STRIPBAND_WL_SCANNER AND EXISTS "${STRIPBAND_WL_CORE_XML}" AND
   EXISTS "${STRIPBAND_XDG_SHELL_XML}" AND
   STRIPBAND_WLR_PROTOCOLS AND STRIPBAND_X_KEYSYM_DIR)
  set(STRIPBAND_WAYLAND_FOUND ON)
endif()

function(stripband_wayland_protocol target name xml)
  set(dir ${CMAKE_BINARY_DIR}/wayland-protocols)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${dir}/${name}-client.h ${dir}/${name}.c
    COMMAND ${STRIPBAND_WL_SCANNER} client-header ${xml} ${dir}/${name}-client.h
    COMMAND ${STRIPBAND_WL_SCANNER} private-code ${xml} ${dir}/${name}.c
    DEPENDS ${xml}
    COMMENT "Generating the ${name} protocol code"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${name}-client.h ${dir}/${name}.c)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
