# Opening a 21-file sequence: workers preparing files in parallel against one file after
# another, with the uploads on the calling thread in both; and, under a display, the longest
# gap between two paints of the viewer while the window loads the same files.
add_executable(loader_bench ${CMAKE_CURRENT_LIST_DIR}/loader_bench.cpp)
target_link_libraries(loader_bench PRIVATE agim benchmark::benchmark)
agim_warnings(loader_bench)
if(TARGET agim_app)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(viewer_load_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_load_bench.cpp)
  target_link_libraries(viewer_load_bench PRIVATE agim_app Qt6::Test benchmark::benchmark)
  agim_warnings(viewer_load_bench)
endif()
