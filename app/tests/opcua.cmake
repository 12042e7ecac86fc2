# The program under Xvfb with the real OPC UA front end, against the node-opcua plant of
# tests/peers. Included from app/CMakeLists.txt; only where opc-ui is built.
if(TARGET opc-ui)
  # The explorer, fixture, simulator, alarm, subscription, node, watch, history, action, trace,
  # page and recording views; the trust window against a secured plant and a confirmed
  # live-plant write; the connection editor's endpoints, test, trust and save against a plant
  # with two policies.
  foreach(check gui_opcua_explorer gui_opcua_fixture gui_opcua_simulator gui_opcua_alarms
                gui_opcua_subscription gui_opcua_node gui_opcua_watch
                gui_opcua_history gui_opcua_actions
                gui_opcua_trace gui_opcua_pages
                gui_opcua_trace_republish gui_opcua_recording_view
                gui_opcua_trust_new gui_opcua_trust_expired gui_opcua_live_plant_write
                gui_opcua_editor)
    korvel_gui_test(${check} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${check}_test.cpp
                    INCLUDES ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/opc-engine/tests)
  endforeach()
endif()
