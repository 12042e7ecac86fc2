# The UI trace fixture: its writer under an injected clock, the App's frames without it, and
# the program under Xvfb found and clicked through it. Included from app/CMakeLists.txt.
if(NOT KORVEL_FUZZ)
  korvel_app_test(ui_trace_test unit ${CMAKE_CURRENT_LIST_DIR}/ui_trace_test.cpp)
  korvel_test(gui_trace_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_trace_test.cpp TIMEOUT 300)
  add_dependencies(gui_trace_test korvel)
endif()
