# Start-up to the painted window: the program beside a bare Qt Widgets
# window with the same controls, both as real processes on a private Xvfb
# server, interleaved. Needs Xvfb on the PATH. Run pinned to one CPU:
#   taskset -c 1 build/bench/bench_startup
add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_bare.cpp)
target_include_directories(bench_startup_bare PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_startup_bare PRIVATE Qt6::Widgets)
trosk_warnings(bench_startup_bare)

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE trosk_bench_support)
target_compile_definitions(bench_startup PRIVATE
  TROSK_BINARY="$<TARGET_FILE:trosk>"
  BARE_BINARY="$<TARGET_FILE:bench_startup_bare>")
add_dependencies(bench_startup trosk bench_startup_bare)
trosk_warnings(bench_startup)
