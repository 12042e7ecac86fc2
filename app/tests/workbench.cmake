# Tests of the workbench frame and the App's action queue. Included from app/CMakeLists.txt.
foreach(name app_actions_test tab_row_test toast_test welcome_test status_bar_test resize_handle_test top_bar_test)
  korvel_app_test(${name} unit ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
endforeach()
# The tags CSV read back by Python's csv module.
korvel_app_test(tags_csv_test peer ${CMAKE_CURRENT_LIST_DIR}/tags_csv_test.cpp)
korvel_app_test(tags_view_test unit ${CMAKE_CURRENT_LIST_DIR}/tags_view_test.cpp)
