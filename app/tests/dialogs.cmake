# Tests of the dialog pass, the new-connection dialog, the site prompt and the search palette.
# Included from app/CMakeLists.txt.
korvel_app_test(palette_filter_test unit ${CMAKE_CURRENT_LIST_DIR}/palette_filter_test.cpp)
korvel_test(palette_alloc_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/palette_alloc_test.cpp DEPS vantry-ui)
korvel_app_test(newconn_dialog_test unit ${CMAKE_CURRENT_LIST_DIR}/newconn_dialog_test.cpp)
korvel_app_test(site_prompt_test unit ${CMAKE_CURRENT_LIST_DIR}/site_prompt_test.cpp)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/gui_palette_test.cpp)
  korvel_test(gui_palette_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_palette_test.cpp TIMEOUT 300)
  add_dependencies(gui_palette_test korvel)
endif()
korvel_app_test(tag_dialog_test unit ${CMAKE_CURRENT_LIST_DIR}/tag_dialog_test.cpp)
korvel_app_test(pair_dialog_test unit ${CMAKE_CURRENT_LIST_DIR}/pair_dialog_test.cpp)
korvel_app_test(transfer_dialog_test unit ${CMAKE_CURRENT_LIST_DIR}/transfer_dialog_test.cpp)
# Other scripts typed into and listed by the palette, read back off the picture.
if(TARGET korv-fmt)
  korvel_test(gui_palette_scripts_test LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_palette_scripts_test.cpp TIMEOUT 300)
  target_compile_definitions(gui_palette_scripts_test PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>")
  add_dependencies(gui_palette_scripts_test korvel korv-fmt)
endif()
