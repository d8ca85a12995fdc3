# Not a benchmark: every float through the readers' row map against the
# per-sample map (too slow for a test).
add_executable(exhaustive_float_map ${CMAKE_CURRENT_LIST_DIR}/exhaustive_float_map.cpp)
target_link_libraries(exhaustive_float_map PRIVATE trosk_picture)
trosk_warnings(exhaustive_float_map)
