# Per-tick CPU work of the crack-free morph (blend, refill, strip rewrite, upload) with its
# allocation count, against the blend alone and a full preparation per tick. Run by hand.
add_executable(tick_bench ${CMAKE_CURRENT_LIST_DIR}/tick_bench.cpp)
target_link_libraries(tick_bench PRIVATE agim benchmark::benchmark)
agim_warnings(tick_bench)
# The counting operator new allocates with malloc and its deletes free: a matched pair the
# compiler cannot see.
target_compile_options(tick_bench PRIVATE -Wno-mismatched-new-delete)
