# Packages shared by several areas. An area that alone needs a package finds it in its own CMakeLists.txt.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(GTest)
find_package(benchmark QUIET)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv net)
add_library(sonvela_wx INTERFACE)
target_include_directories(sonvela_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(sonvela_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(sonvela_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(sonvela_wx INTERFACE ${wxWidgets_LIBRARIES})
add_library(sonvela::wx ALIAS sonvela_wx)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# Debian ships cpp-httplib compiled, with TLS, zlib and brotli support switched on.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(sonvela::httplib ALIAS PkgConfig::HTTPLIB)

# The LiveKit client library comes from a pinned npm package (deps/npm, installed by scripts/setup);
# the build copies it beside the program when it is there and goes on without it when not.
set(SONVELA_LIVEKIT_NODE_MODULES ${PROJECT_SOURCE_DIR}/deps/npm/node_modules CACHE PATH
    "Where the pinned LiveKit npm packages are installed")
set(SONVELA_LIVEKIT_PACKAGE ${SONVELA_LIVEKIT_NODE_MODULES}/@livekit/rtc-ffi-bindings-linux-x64-gnu)
set(SONVELA_LIVEKIT_LIBRARY_NAME liblivekit_ffi.so)
# Said once, here: a clone where only scripts/test ran otherwise builds a program whose hangouts are
# silent without anyone having been told.
if(NOT EXISTS ${SONVELA_LIVEKIT_PACKAGE}/rtc-node.linux-x64-gnu.node)
  message(NOTICE "-- LiveKit library missing: the npm packages of deps/npm are not installed "
                 "(run scripts/setup); hangouts will have no sound and the media tests skip")
endif()
