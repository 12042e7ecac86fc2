# Tests of the application shell: the registry, the frame loop, the file-dialog worker, the
# exit path and the program under Xvfb. Included from app/CMakeLists.txt.
korvel_app_test(registry_test unit ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp)
korvel_app_test(frame_begin_test unit ${CMAKE_CURRENT_LIST_DIR}/frame_begin_test.cpp)
korvel_app_test(shell_app_test unit ${CMAKE_CURRENT_LIST_DIR}/shell_app_test.cpp)
korvel_app_test(shell_shutdown_test unit ${CMAKE_CURRENT_LIST_DIR}/shell_shutdown_test.cpp)
korvel_app_test(file_dialog_worker_test unit ${CMAKE_CURRENT_LIST_DIR}/file_dialog_worker_test.cpp)
korvel_test(gui_shell_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_shell_test.cpp TIMEOUT 300)
add_dependencies(gui_shell_test korvel)
