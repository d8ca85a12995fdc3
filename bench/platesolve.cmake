# Plate solving of a 24-megapixel star field with and without a scale hint:
# the whole SolveField, astrometry.net's image2xy and solve-field included.
#   build/bench/bench_platesolve
add_executable(bench_platesolve ${CMAKE_CURRENT_LIST_DIR}/bench_platesolve.cpp
               ${PROJECT_SOURCE_DIR}/tests/astro/StarField.cpp)
target_include_directories(bench_platesolve PRIVATE ${PROJECT_SOURCE_DIR}/tests/astro)
target_compile_definitions(bench_platesolve PRIVATE
  TROSK_STARFIELDS="${PROJECT_SOURCE_DIR}/tests/astro/starfields")
target_link_libraries(bench_platesolve PRIVATE trosk_astro benchmark::benchmark)
trosk_warnings(bench_platesolve)
