# Where `cmake --install` puts each part, relative to the prefix:
#   bin/webapi-host            the host
#   lib/zavi/                  the host contract and platform libraries
#   lib/zavi/modules/          the module files the host loads by default
#   share/zavi/web/            the settings page
# Every path between them is relative ($ORIGIN RPATHs, and the host's own
# ZAVI_BIN_TO_* paths), so an installed tree still works once moved.
include(GNUInstallDirs)
set(ZAVI_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
# A private directory, not the multiarch library directory: nothing else
# links against these libraries.
set(ZAVI_INSTALL_LIBDIR lib/zavi)
set(ZAVI_INSTALL_MODULEDIR ${ZAVI_INSTALL_LIBDIR}/modules)
set(ZAVI_INSTALL_WEBDIR ${CMAKE_INSTALL_DATADIR}/zavi/web)

# zavi_relative_path(VAR FROM TO): TO as seen from FROM, both under the
# prefix.
function(zavi_relative_path var from to)
  file(RELATIVE_PATH path /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/$" "" path "${path}")
  if(path STREQUAL "")
    set(path .)
  endif()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

zavi_relative_path(ZAVI_BIN_TO_LIB ${ZAVI_INSTALL_BINDIR} ${ZAVI_INSTALL_LIBDIR})
zavi_relative_path(ZAVI_BIN_TO_MODULES ${ZAVI_INSTALL_BINDIR}
                   ${ZAVI_INSTALL_MODULEDIR})
zavi_relative_path(ZAVI_BIN_TO_WEB ${ZAVI_INSTALL_BINDIR} ${ZAVI_INSTALL_WEBDIR})
zavi_relative_path(ZAVI_MODULES_TO_LIB ${ZAVI_INSTALL_MODULEDIR}
                   ${ZAVI_INSTALL_LIBDIR})
set(ZAVI_HOST_RPATH "$ORIGIN/${ZAVI_BIN_TO_LIB}")
set(ZAVI_MODULE_RPATH "$ORIGIN/${ZAVI_MODULES_TO_LIB}")

# zavi_module(TARGET SOURCES... [LIBS libs...]): a module file TARGET.so
# at the top of the build directory, beside the host, exporting only what
# the exports.map beside its sources names, with every symbol resolved at
# link time; installed where the host loads modules from by default,
# finding the libraries through its RPATH.
function(zavi_module target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target}
    PRIVATE ${ARG_LIBS} zavi-webapi zavi-platform jsoncpp_lib)
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  target_link_options(${target} PRIVATE
    ${ZAVI_NO_UNDEFINED} -Wl,--version-script=${exports})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports}
    INSTALL_RPATH "${ZAVI_MODULE_RPATH}")
  install(TARGETS ${target} LIBRARY DESTINATION ${ZAVI_INSTALL_MODULEDIR})
endfunction()
