# The limb fit and the snapping on a 24-megapixel picture. Run pinned to one
# CPU: taskset -c 1 bench/bench_limb --benchmark_repetitions=5
add_executable(bench_limb ${CMAKE_CURRENT_LIST_DIR}/bench_limb.cpp
               ${PROJECT_SOURCE_DIR}/tests/measure/SyntheticDisc.cpp)
target_include_directories(bench_limb PRIVATE ${PROJECT_SOURCE_DIR}/tests/measure)
target_link_libraries(bench_limb PRIVATE trosk_bench_support trosk_measure trosk_picture JPEG::JPEG benchmark::benchmark)
trosk_warnings(bench_limb)
