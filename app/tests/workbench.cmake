# Tests of the workbench frame and the App's action queue. Included from app/CMakeLists.txt.
foreach(name app_actions_test tab_row_test toast_test welcome_test status_bar_test resize_handle_test)
  korvel_test(${name} LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp DEPS app)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
endforeach()
# The tags CSV read back by Python's csv module.
korvel_test(tags_csv_test LABEL peer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tags_csv_test.cpp DEPS app)
target_include_directories(tags_csv_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR})
