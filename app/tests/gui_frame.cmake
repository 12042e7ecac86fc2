# The workbench frame under Xvfb, seen from outside: the settings its shortcuts and the side
# panel's handle save, Ctrl+S through zenity, a refused open and a large one. Included from
# app/CMakeLists.txt.
function(korvel_gui_frame_test NAME)
  korvel_test(${NAME} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${NAME}.cpp TIMEOUT 300)
  add_dependencies(${NAME} korvel)
endfunction()

korvel_gui_frame_test(gui_frame_settings_test)
korvel_gui_frame_test(gui_frame_open_refused_test)
korvel_gui_frame_test(gui_lines_test)
# A plant-sized last project opened while the window answers.
korvel_gui_frame_test(gui_project_open_test)
# The open project's file edited from outside: taken, or asked about over edits.
korvel_gui_frame_test(gui_project_disk_test)
# A generated project's tag found by the explorer's search and by the palette; its tags name a
# connection of the Modbus front end the build has.
korvel_gui_frame_test(gui_tag_search_test)
if(TARGET mb-ui)
  target_compile_definitions(gui_tag_search_test PRIVATE KORVEL_REAL_MODBUS=1)
endif()
# The saved project is compared with korv-fmt's text of the built-in project.
if(TARGET korv-fmt)
  korvel_gui_frame_test(gui_frame_save_test)
  target_compile_definitions(gui_frame_save_test PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>")
  add_dependencies(gui_frame_save_test korv-fmt)
  korvel_gui_frame_test(gui_tags_test)
  target_compile_definitions(gui_tags_test PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>")
  add_dependencies(gui_tags_test korv-fmt)
  korvel_gui_frame_test(gui_transfer_test)
  target_compile_definitions(gui_transfer_test PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>"
                                                       KORVEL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
  add_dependencies(gui_transfer_test korv-fmt)
endif()
# Configuration files that are not regular files. With the real front ends built, Modbus's
# connections file is checked too and the others are seen to load.
korvel_gui_frame_test(gui_config_not_regular_test)
if(TARGET mb-ui AND TARGET opc-ui AND TARGET mqtt-ui)
  target_compile_definitions(gui_config_not_regular_test PRIVATE KORVEL_REAL_FRONT_ENDS=1)
endif()
# Every protocol's configuration file made into a pipe, a link to one or to a device, or a
# folder, at one start; it reads the real front ends' files, so it is built only with them.
if(TARGET mb-ui AND TARGET opc-ui AND TARGET mqtt-ui)
  korvel_gui_frame_test(gui_config_file_kinds_test)
  target_link_libraries(gui_config_file_kinds_test PRIVATE vantry-ui)
endif()
# A plant-sized project's File mode and save, with the program's own frame times.
korvel_gui_frame_test(gui_project_large_test)
# The idle window's frames keep the heap the GL driver takes for them, with the program's own
# frame times.
korvel_gui_frame_test(gui_idle_frames_test)
