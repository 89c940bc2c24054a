# Export speed of a morph cycle: MP4 and GIF clips against numbered PNG frames. Run by hand.
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE agim benchmark::benchmark)
agim_warnings(export_bench)
