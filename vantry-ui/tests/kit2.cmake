# The data widgets of the kit: tables over their arithmetic, and headless frames.
korvel_test(vantry_ui_kit_data_logic LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit2_logic_test.cpp
  DEPS vantry-ui)
korvel_test(vantry_ui_kit_data_frames LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit2_frames_test.cpp
  DEPS vantry-ui)

# bench/rich_grid_frame: the rich grid's frame cost against the row count and against ImGui's
# own clipped table.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  korvel_bench(rich_grid_frame SOURCES ${CMAKE_SOURCE_DIR}/bench/rich_grid_frame.cpp
    DEPS vantry-ui benchmark::benchmark fmt::fmt)
else()
  message(STATUS "Google Benchmark not found: rich_grid_frame is not built")
endif()
