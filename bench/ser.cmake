# SER videos: the first frame of a 2 GB capture against a one-frame file, and
# the series fit over 200 frames. Run pinned to one CPU:
#   taskset -c 1 bench/bench_ser --benchmark_repetitions=5
add_executable(bench_ser ${CMAKE_CURRENT_LIST_DIR}/bench_ser.cpp
               ${PROJECT_SOURCE_DIR}/tests/measure/SyntheticDisc.cpp)
target_include_directories(bench_ser PRIVATE ${PROJECT_SOURCE_DIR}/tests/measure)
target_link_libraries(bench_ser PRIVATE trosk_bench_support trosk_measure trosk_picture JPEG::JPEG
                      benchmark::benchmark)
trosk_warnings(bench_ser)
