# Tests of the workbench frame and the App's action queue. Included from app/CMakeLists.txt.
korvel_test(workbench_actions_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/workbench_actions_test.cpp DEPS app)
target_include_directories(workbench_actions_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
