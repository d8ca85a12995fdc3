# The measuring window's per-move redraw, picture opening, memory and repaint,
# each beside its peer. Runs on Qt's offscreen platform. Run pinned to one
# CPU: taskset -c 1 bench/bench_window
add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/bench_window.cpp)
target_link_libraries(bench_window PRIVATE trosk_app JPEG::JPEG benchmark::benchmark)
trosk_warnings(bench_window)
