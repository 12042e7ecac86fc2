# Tests of the explorer side panel and the actions list, on a headless App with fake front
# ends. Included from app/CMakeLists.txt.
foreach(test explorer_rows_test explorer_panel_test actions_list_test explorer_item_row_test)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
    korvel_app_test(${test} unit ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
  endif()
endforeach()

# The explorer in the real program: a site made from the palette, shown and saved.
if(TARGET korv-fmt AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/gui_explorer_site_test.cpp)
  korvel_test(gui_explorer_site_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_explorer_site_test.cpp TIMEOUT 300)
  target_compile_definitions(gui_explorer_site_test PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>")
  add_dependencies(gui_explorer_site_test korvel korv-fmt)
endif()
# A site of OPC UA connections alone, with the real OPC UA front end.
if(TARGET opc-ui)
  korvel_test(gui_opcua_site_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_opcua_site_test.cpp TIMEOUT 300)
  add_dependencies(gui_opcua_site_test korvel)
endif()
