# Peak memory of reading, preparing, morphing and drawing one model against its file size,
# and the soak run (load/destroy cycles with upload, sequencer ticks). Run by hand.
add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp)
target_link_libraries(memory_bench PRIVATE agim benchmark::benchmark)
agim_warnings(memory_bench)
