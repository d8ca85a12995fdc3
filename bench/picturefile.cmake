# Picture loading: LoadLayer beside a bare libjpeg-turbo decode and Qt's
# QImageReader, on a 24-megapixel JPEG and two 24-megapixel bitmaps that the
# program makes at start-up.
add_executable(bench_picturefile ${CMAKE_CURRENT_LIST_DIR}/bench_picturefile.cpp)
target_link_libraries(bench_picturefile PRIVATE trosk_bench_support trosk_picture trosk_test_support benchmark::benchmark Qt6::Gui JPEG::JPEG)
trosk_warnings(bench_picturefile)

# Peak memory and time to the first progress call of one load (not a
# Google Benchmark program): bench/load_memory <file>.
add_executable(load_memory ${CMAKE_CURRENT_LIST_DIR}/load_memory.cpp)
target_link_libraries(load_memory PRIVATE trosk_picture)
trosk_warnings(load_memory)
