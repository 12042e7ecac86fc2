# The data widgets of the kit: tables over their arithmetic, and headless frames.
korvel_test(vantry_ui_kit_data_logic LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit2_logic_test.cpp
  DEPS vantry-ui)
korvel_test(vantry_ui_kit_data_frames LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kit2_frames_test.cpp
  DEPS vantry-ui)

# The window chrome's stripe button and record chip in headless frames.
korvel_test(vantry_ui_chrome_frames LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stripe_frames_test.cpp
  DEPS vantry-ui)

# Drawing kept from frame to frame: retained blocks and a grid's kept cell layouts.
korvel_test(vantry_ui_kept_frames LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kept_frames_test.cpp
  DEPS vantry-ui)
