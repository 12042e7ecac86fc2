# The program under Xvfb with the real OPC UA front end, against the node-opcua plant of
# tests/peers. Included from app/CMakeLists.txt; only where opc-ui is built.
if(TARGET opc-ui)
  foreach(check gui_opcua_explorer gui_opcua_fixture gui_opcua_simulator gui_opcua_alarms
                gui_opcua_subscription gui_opcua_node gui_opcua_watch
                gui_opcua_history gui_opcua_actions
                gui_opcua_trace gui_opcua_pages
                gui_opcua_trace_republish gui_opcua_recording_view)
    korvel_test(${check} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp TIMEOUT 300)
    target_include_directories(${check} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/opc-engine/tests)
    add_dependencies(${check} korvel)
  endforeach()
endif()

# The OPC UA dialogs: the trust window against a secured plant, and a confirmed live-plant write.
if(TARGET opc-ui)
  foreach(check gui_opcua_trust_new gui_opcua_trust_expired gui_opcua_live_plant_write)
    korvel_test(${check} LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp TIMEOUT 300)
    target_include_directories(${check} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/opc-engine/tests)
    add_dependencies(${check} korvel)
  endforeach()
endif()

# The OPC UA connection editor: endpoints, test, trust and save against a plant with two policies.
if(TARGET opc-ui)
  korvel_test(gui_opcua_editor LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_opcua_editor_test.cpp TIMEOUT 300)
  target_include_directories(gui_opcua_editor PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/opc-engine/tests)
  add_dependencies(gui_opcua_editor korvel)
endif()

# The OPC UA front end started with a workspace file cut short: the kept file named in Problems.
if(TARGET opc-ui)
  korvel_test(gui_opcua_startup LABEL gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_opcua_startup_test.cpp TIMEOUT 300)
  target_include_directories(gui_opcua_startup PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/opc-engine/tests)
  add_dependencies(gui_opcua_startup korvel)
endif()
