# The UI trace fixture: its writer under an injected clock, the App's frames without it, and
# the program under Xvfb found and clicked through it. Included from app/CMakeLists.txt.
if(NOT KORVEL_FUZZ)
  korvel_test(ui_trace_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_trace_test.cpp DEPS app)
  target_include_directories(ui_trace_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
  korvel_test(gui_trace_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_trace_test.cpp TIMEOUT 300)
  add_dependencies(gui_trace_test korvel)
endif()
