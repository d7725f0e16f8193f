# The C and C++ libraries the core uses, one `lorewood_dependency` line each.
#
#   lorewood_dependency(PkgConfig::YAML PKG yaml-0.1 DEBIAN libyaml-dev)
#   lorewood_dependency(Snowball::stemmer LIBRARY stemmer HEADER libstemmer.h
#                       DEBIAN libstemmer-dev)
#   lorewood_dependency(PkgConfig::TOMLPLUSPLUS PKG tomlplusplus DEBIAN libtomlplusplus-dev
#                       HEADER_ONLY TOML_HEADER_ONLY=1)
#
# Each line makes the named target, found with pkg-config (PKG) or by library
# and header name (LIBRARY, HEADER). With LOREWOOD_STATIC_DEPS (the default for
# the Python module) the target links the library's `.a` archive; a HEADER_ONLY
# library always contributes its headers alone, with the given definitions. So
# the module needs nothing but the C and C++ runtime at run time. A library
# that is not installed is recorded, and `lorewood_check_dependencies()` stops
# with one message naming every Debian package to install.

find_package(PkgConfig QUIET)

# Libraries every Linux system has; they stay dynamic.
set(LOREWOOD_SYSTEM_LIBRARIES c m dl rt pthread stdc++ gcc_s)

function(lorewood_dependency target)
  cmake_parse_arguments(ARG "" "PKG;LIBRARY;HEADER;DEBIAN" "HEADER_ONLY" ${ARGN})
  string(MAKE_C_IDENTIFIER "LW_DEP_${target}" name)
  if(ARG_PKG)
    lorewood_find_with_pkg_config(${name} ${ARG_PKG} real)
  else()
    lorewood_find_by_name(${name} ${ARG_LIBRARY} ${ARG_HEADER} real)
  endif()
  if(NOT real)
    set_property(GLOBAL APPEND PROPERTY LOREWOOD_MISSING_PACKAGES ${ARG_DEBIAN})
    return()
  endif()
  add_library(${target} ALIAS ${real})
  if(ARG_HEADER_ONLY)
    lorewood_use_headers_only(${real} "${ARG_HEADER_ONLY}")
  elseif(LOREWOOD_STATIC_DEPS)
    lorewood_use_archives(${real} "${${name}_LINK_NAMES}" "${${name}_LINK_DIRS}" ${ARG_DEBIAN})
  endif()
endfunction()

# PkgConfig::<name> from a pkg-config module, with the names and directories
# of its static link line for lorewood_use_archives.
macro(lorewood_find_with_pkg_config name module out_target)
  set(${out_target} "")
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(${name}_FOUND)
      set(${out_target} PkgConfig::${name})
      set(${name}_LINK_NAMES ${${name}_STATIC_LIBRARIES})
      set(${name}_LINK_DIRS ${${name}_STATIC_LIBRARY_DIRS})
    endif()
  endif()
endmacro()

# An imported target from a library and a header in the system paths.
macro(lorewood_find_by_name name library header out_target)
  set(${out_target} "")
  find_path(${name}_INCLUDE_DIR ${header})
  find_library(${name}_LIBRARY ${library})
  if(${name}_INCLUDE_DIR AND ${name}_LIBRARY)
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${${name}_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES "${${name}_LIBRARY}")
    set(${out_target} ${name})
    set(${name}_LINK_NAMES ${library})
    set(${name}_LINK_DIRS "")
  endif()
endmacro()

# Links the `.a` archive of every library on the static link line, in order.
function(lorewood_use_archives target names dirs debian_package)
  set(libraries "")
  foreach(library IN LISTS names)
    if(library IN_LIST LOREWOOD_SYSTEM_LIBRARIES)
      list(APPEND libraries ${library})
      continue()
    endif()
    find_library(LOREWOOD_ARCHIVE_${library} NAMES lib${library}.a HINTS ${dirs})
    if(NOT LOREWOOD_ARCHIVE_${library})
      message(FATAL_ERROR
        "lib${library}.a, the static archive of ${debian_package}, was not found. "
        "Install ${debian_package}, or configure with -DLOREWOOD_STATIC_DEPS=OFF "
        "to link the shared library instead.")
    endif()
    list(APPEND libraries ${LOREWOOD_ARCHIVE_${library}})
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libraries}")
endfunction()

# No library to link: the headers, with `definitions` instead of the ones
# pkg-config gives (which select the shared library).
function(lorewood_use_headers_only target definitions)
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^-D")
  else()
    set(options "")
  endif()
  set_target_properties(${target} PROPERTIES
    INTERFACE_LINK_LIBRARIES ""
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_COMPILE_DEFINITIONS "${definitions}")
endfunction()

# Stops the configuration when a library is missing, naming every package.
function(lorewood_check_dependencies)
  get_property(missing GLOBAL PROPERTY LOREWOOD_MISSING_PACKAGES)
  if(NOT PKG_CONFIG_FOUND)
    list(PREPEND missing pkg-config)
  endif()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing " " packages)
    message(FATAL_ERROR
      "Lorewood needs development packages that are not installed: ${packages}.  "
      "On Debian or Ubuntu, install them with:\n"
      "  sudo apt-get install ${packages}\n")
  endif()
endfunction()
