# One ApparentSize call per body, geocentric and from a place on the Earth.
add_executable(bench_astro ${CMAKE_CURRENT_LIST_DIR}/bench_astro.cpp)
target_link_libraries(bench_astro PRIVATE trosk_astro benchmark::benchmark)
trosk_warnings(bench_astro)
