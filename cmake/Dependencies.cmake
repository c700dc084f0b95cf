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

# minizip: vcpkg exports a config package, Debian a pkg-config file.
find_package(unofficial-minizip CONFIG QUIET)
if(TARGET unofficial::minizip::minizip)
  add_library(morvane_minizip ALIAS unofficial::minizip::minizip)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(morvane_minizip ALIAS PkgConfig::MINIZIP)
endif()
