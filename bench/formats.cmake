# Deep pictures: LoadLayer beside the bare libspng, libtiff and CFITSIO
# decodes and Qt's QImageReader, on 24-megapixel 16-bit PNG and TIFF and
# 16-bit and float FITS files that the program makes at start-up.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(BENCH_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(BENCH_CFITSIO REQUIRED IMPORTED_TARGET cfitsio)
add_executable(bench_formats ${CMAKE_CURRENT_LIST_DIR}/bench_formats.cpp)
target_link_libraries(bench_formats PRIVATE trosk_bench_support trosk_picture benchmark::benchmark Qt6::Gui
  PkgConfig::BENCH_SPNG PkgConfig::BENCH_TIFF PkgConfig::BENCH_CFITSIO)
trosk_warnings(bench_formats)
