# Frames per second of the viewer window while playing (immediate, buffer and crack-free
# drawing in the same run). Needs a display; run by hand under xvfb-run.
if(TARGET agim_app)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(window_fps ${CMAKE_CURRENT_LIST_DIR}/window_fps.cpp)
  target_link_libraries(window_fps PRIVATE agim_app Qt6::Test)
  agim_warnings(window_fps)
endif()
