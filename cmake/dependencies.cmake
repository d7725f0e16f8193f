# The C and C++ libraries the core uses, one `lorewood_dependency` line each.
#
#   lorewood_dependency(yaml PKG yaml-0.1 DEBIAN libyaml-dev)
#   lorewood_dependency(stemmer LIBRARY stemmer HEADER libstemmer.h DEBIAN libstemmer-dev)
#   lorewood_dependency(tomlplusplus PKG tomlplusplus DEBIAN libtomlplusplus-dev
#                       HEADER_ONLY TOML_HEADER_ONLY=1)
#
# Each line makes the target `deps::<name>`, found with pkg-config (PKG) or by
# library and header name (LIBRARY, HEADER). With LOREWOOD_STATIC_DEPS (the
# default for the Python module) the target links the library's `.a` archive,
# or for a HEADER_ONLY library only its headers with the given definitions, so
# the module needs nothing but the C and C++ runtime at run time. A library
# that is not installed is recorded, and `lorewood_check_dependencies()` stops
# with one message naming every Debian package to install.

find_package(PkgConfig QUIET)

# Libraries every Linux system has; they stay dynamic.
set(LOREWOOD_SYSTEM_LIBRARIES c m dl rt pthread stdc++ gcc_s)

function(lorewood_dependency name)
  cmake_parse_arguments(ARG "" "PKG;LIBRARY;HEADER;DEBIAN" "HEADER_ONLY" ${ARGN})
  set(target "deps::${name}")
  if(ARG_PKG)
    lorewood_find_with_pkg_config(${name} ${ARG_PKG} found)
  else()
    lorewood_find_by_name(${name} ${ARG_LIBRARY} ${ARG_HEADER} found)
  endif()
  if(NOT found)
    set_property(GLOBAL APPEND PROPERTY LOREWOOD_MISSING_PACKAGES ${ARG_DEBIAN})
    return()
  endif()
  if(ARG_HEADER_ONLY)
    lorewood_use_headers_only(${target} "${ARG_HEADER_ONLY}")
  elseif(LOREWOOD_STATIC_DEPS)
    lorewood_use_archives(${target} ${ARG_DEBIAN})
  endif()
endfunction()

# deps::<name> from a pkg-config module; the static link flags are kept for
# lorewood_use_archives.
function(lorewood_find_with_pkg_config name module out_found)
  set(${out_found} FALSE PARENT_SCOPE)
  if(NOT PKG_CONFIG_FOUND)
    return()
  endif()
  string(TOUPPER "LW_${name}" prefix)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    return()
  endif()
  add_library(deps::${name} ALIAS PkgConfig::${prefix})
  set_property(GLOBAL PROPERTY LOREWOOD_${name}_LINK_NAMES ${${prefix}_STATIC_LIBRARIES})
  set_property(GLOBAL PROPERTY LOREWOOD_${name}_LINK_DIRS ${${prefix}_STATIC_LIBRARY_DIRS})
  set(${out_found} TRUE PARENT_SCOPE)
endfunction()

# deps::<name> from a library and a header found in the system paths.
function(lorewood_find_by_name name library header out_found)
  find_path(LOREWOOD_${name}_INCLUDE_DIR ${header})
  find_library(LOREWOOD_${name}_LIBRARY ${library})
  if(NOT LOREWOOD_${name}_INCLUDE_DIR OR NOT LOREWOOD_${name}_LIBRARY)
    set(${out_found} FALSE PARENT_SCOPE)
    return()
  endif()
  add_library(deps::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(deps::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${LOREWOOD_${name}_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${LOREWOOD_${name}_LIBRARY}")
  set_property(GLOBAL PROPERTY LOREWOOD_${name}_LINK_NAMES ${library})
  set(${out_found} TRUE PARENT_SCOPE)
endfunction()

# The real target behind deps::<name> (properties cannot be set on an alias).
function(lorewood_aliased_target target out)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(${out} ${aliased} PARENT_SCOPE)
  else()
    set(${out} ${target} PARENT_SCOPE)
  endif()
endfunction()

# Links the `.a` archive of every library the target names, in link order.
function(lorewood_use_archives target debian_package)
  string(REPLACE "deps::" "" name ${target})
  get_property(names GLOBAL PROPERTY LOREWOOD_${name}_LINK_NAMES)
  get_property(dirs GLOBAL PROPERTY LOREWOOD_${name}_LINK_DIRS)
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
  lorewood_aliased_target(${target} real)
  set_target_properties(${real} PROPERTIES INTERFACE_LINK_LIBRARIES "${libraries}")
endfunction()

# No library to link: the headers, with `definitions` instead of the ones
# pkg-config gives (which select the shared library).
function(lorewood_use_headers_only target definitions)
  lorewood_aliased_target(${target} real)
  get_target_property(options ${real} INTERFACE_COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^-D")
  else()
    set(options "")
  endif()
  set_target_properties(${real} PROPERTIES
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
