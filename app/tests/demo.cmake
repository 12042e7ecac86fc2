# Tests of the demo front ends, their sample data, the browse list and the decoder page.
# Included from app/CMakeLists.txt. The headless demo_* tests build their own registry and run in
# every tree; the gui_demo_* checks are registered only where the demo front ends serve, that
# is where none of the real front ends is built.
set(korvel_demo_src ${CMAKE_CURRENT_LIST_DIR}/../src)

korvel_app_test(demo_data unit ${CMAKE_CURRENT_LIST_DIR}/demo_data_test.cpp)
korvel_app_test(demo_frontend unit ${CMAKE_CURRENT_LIST_DIR}/demo_frontend_test.cpp)
korvel_app_test(demo_values unit ${CMAKE_CURRENT_LIST_DIR}/demo_values_test.cpp)
korvel_app_test(demo_detect unit ${CMAKE_CURRENT_LIST_DIR}/demo_detect_test.cpp)
korvel_app_test(demo_decoder_page unit ${CMAKE_CURRENT_LIST_DIR}/demo_decoder_page_test.cpp)
korvel_app_test(demo_tags_view unit ${CMAKE_CURRENT_LIST_DIR}/demo_tags_view_test.cpp)

if(NOT TARGET mb-ui AND NOT TARGET opc-ui AND NOT TARGET mqtt-ui)
  foreach(check gui_demo_start gui_demo_decoder gui_demo_tags)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp)
      korvel_test(${check} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp TIMEOUT 300)
      target_include_directories(${check} PRIVATE ${korvel_demo_src} ${CMAKE_CURRENT_LIST_DIR})
      add_dependencies(${check} korvel)
    endif()
  endforeach()
endif()

# The kit's controls as a user drives them, through the demo front ends' rows and samples: the
# decoder page, the new-connection form and the kit gallery; every menu, list and tooltip inside
# the window; the active tab inside the tab row; a device row's menu; the compact layout's
# floating explorer. They drive the Modbus demo's connections, so they are registered where the
# Modbus demo serves (the demo-only tree of CI runs them).
if(NOT TARGET mb-ui)
  korvel_test(gui_controls LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_controls_test.cpp TIMEOUT 600)
  target_include_directories(gui_controls PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(gui_controls korvel kit-gallery)
  foreach(check gui_popups_inside gui_tab_scroll gui_row_menu gui_compact)
    korvel_test(${check} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp TIMEOUT 300)
    target_include_directories(${check} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    add_dependencies(${check} korvel)
  endforeach()
endif()
