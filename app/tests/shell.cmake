# Tests of the application shell: the registry, the frame loop, the file-dialog worker, the
# exit path and the program under Xvfb. Included from app/CMakeLists.txt.
korvel_app_test(registry_test unit ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp)
korvel_app_test(frame_begin_test unit ${CMAKE_CURRENT_LIST_DIR}/frame_begin_test.cpp)
korvel_app_test(shell_app_test unit ${CMAKE_CURRENT_LIST_DIR}/shell_app_test.cpp)
korvel_app_test(project_open_test unit ${CMAKE_CURRENT_LIST_DIR}/project_open_test.cpp)
korvel_app_test(shell_shutdown_test unit ${CMAKE_CURRENT_LIST_DIR}/shell_shutdown_test.cpp)
korvel_app_test(file_dialog_worker_test unit ${CMAKE_CURRENT_LIST_DIR}/file_dialog_worker_test.cpp)
korvel_test(gui_shell_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_shell_test.cpp TIMEOUT 300)
add_dependencies(gui_shell_test korvel)

# The program's list of front ends, proved by a stub OPC UA front end listed the same way
# (in a build without OPC UA the list is empty and the demo serves).
korvel_app_test(registry_stub_ui unit ${CMAKE_CURRENT_LIST_DIR}/registry_stub_ui_test.cpp)
set(stub_front_ends)
if(TARGET stub-ui)
  list(APPEND stub_front_ends stub-ui)
endif()
korvel_front_end_list(registry_stub_ui FRONT_ENDS ${stub_front_ends})
target_compile_definitions(registry_stub_ui PRIVATE KORVEL_STUB_UI=$<BOOL:${stub_front_ends}>)
if(TARGET stub-ui)
  target_compile_definitions(registry_stub_ui PRIVATE KORVEL_STUB_UI_HEADER)
endif()
