# Third-party libraries. On Debian they come from -dev packages (pkg-config);
# on Windows from the vcpkg manifest, which installs CMake config files.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)
# lrelease, for the application's Korean catalogue of Qt's own texts (Debian: qt6-tools-dev).
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)
if(MORVANE_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()

find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA 5.4 REQUIRED)  # the codec layer: multi-threaded xz decoding
find_package(LibArchive REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

# minizip, for the tests only: a second writer that builds ZIP fixtures and a second reader
# of what our own writer makes. vcpkg exports a config package, Debian a pkg-config file.
if(MORVANE_BUILD_TESTS)
  find_package(unofficial-minizip CONFIG QUIET)
  if(TARGET unofficial::minizip::minizip)
    add_library(morvane_minizip ALIAS unofficial::minizip::minizip)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
    add_library(morvane_minizip ALIAS PkgConfig::MINIZIP)
  endif()
endif()

# libdeflate: whole-buffer Deflate for small ZIP entries and the gzip members of TAR.GZ.
# vcpkg exports a config package; Debian and the mingw prefix a pkg-config file.
find_package(libdeflate CONFIG QUIET)
if(TARGET libdeflate::libdeflate_static)
  add_library(morvane_libdeflate ALIAS libdeflate::libdeflate_static)
elseif(TARGET libdeflate::libdeflate_shared)
  add_library(morvane_libdeflate ALIAS libdeflate::libdeflate_shared)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  add_library(morvane_libdeflate ALIAS PkgConfig::LIBDEFLATE)
endif()

# libdivsufsort: the suffix sorting behind our bzip2 encoder's Burrows-Wheeler transform.
# Debian and the mingw prefix have a pkg-config file; elsewhere the header and library are
# looked up by name.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(DIVSUFSORT QUIET IMPORTED_TARGET libdivsufsort)
endif()
if(TARGET PkgConfig::DIVSUFSORT)
  add_library(morvane_divsufsort ALIAS PkgConfig::DIVSUFSORT)
else()
  find_path(DIVSUFSORT_INCLUDE_DIR divsufsort.h)
  find_library(DIVSUFSORT_LIBRARY divsufsort)
  if(NOT DIVSUFSORT_INCLUDE_DIR OR NOT DIVSUFSORT_LIBRARY)
    message(FATAL_ERROR "libdivsufsort was not found (Debian: libdivsufsort-dev)")
  endif()
  add_library(morvane_divsufsort INTERFACE)
  target_include_directories(morvane_divsufsort INTERFACE ${DIVSUFSORT_INCLUDE_DIR})
  target_link_libraries(morvane_divsufsort INTERFACE ${DIVSUFSORT_LIBRARY})
endif()
