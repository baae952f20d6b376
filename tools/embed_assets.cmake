# The build-time asset embedder (Brotli from Debian's libbrotli-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(tallyfold-embed-assets ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
target_link_libraries(tallyfold-embed-assets PRIVATE PkgConfig::BROTLIENC)
