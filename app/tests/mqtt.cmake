# The real MQTT front end in the headless application, against mosquitto, the test's own
# keyring and Wireshark's tools. Included from app/CMakeLists.txt; only where mqtt-ui is built.
if(TARGET mqtt-ui)
  function(korvel_mqtt_app_test NAME LABEL)
    korvel_test(${NAME} LABEL ${LABEL} SOURCES ${ARGN} DEPS app mqtt-ui korvel_test_support TIMEOUT 300)
    target_include_directories(${NAME} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src ${CMAKE_CURRENT_LIST_DIR}
                                               ${CMAKE_SOURCE_DIR}/mqtt-ui/src ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/harness
                                               ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted)
  endfunction()
  korvel_mqtt_app_test(mqtt_frontend_connect peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_frontend_connect_test.cpp)
  korvel_mqtt_app_test(mqtt_frontend_sim unit ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_frontend_sim_test.cpp)
  korvel_mqtt_app_test(mqtt_frontend_secrets peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_frontend_secrets_test.cpp)
  korvel_mqtt_app_test(mqtt_frontend_recording peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_frontend_recording_test.cpp)
  korvel_mqtt_app_test(mqtt_explorer_live peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_explorer_live_test.cpp)
endif()

# The packets page of a live session and its export.
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_packets_live peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_packets_live_test.cpp)
  korvel_mqtt_app_test(mqtt_packets_export peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_packets_export_test.cpp)
endif()

# The topics page of a live session, its export and its Sparkplug inspector.
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_topics_live peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_topics_live_test.cpp)
  target_compile_definitions(mqtt_topics_live PRIVATE KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_topics_export peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_topics_export_test.cpp)
  korvel_mqtt_app_test(mqtt_topics_sparkplug peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_topics_sparkplug_test.cpp)
  target_compile_definitions(mqtt_topics_sparkplug PRIVATE KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# The session page of a live session, on plain TCP and over TLS with a client certificate.
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_session_live peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_session_live_test.cpp)
  korvel_mqtt_app_test(mqtt_session_tls peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_session_tls_test.cpp)
endif()
# The subscriptions and simulator pages of live sessions.
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_subscriptions_live peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_subscriptions_live_test.cpp)
  korvel_mqtt_app_test(mqtt_simulator_page peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_simulator_page_test.cpp)
endif()

# The explorer's answers over TLS, for Sparkplug traffic, and its actions.
if(TARGET mqtt-ui)
  korvel_mqtt_app_test(mqtt_explorer_tls peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_explorer_tls_test.cpp)
  korvel_mqtt_app_test(mqtt_explorer_sparkplug peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_explorer_sparkplug_test.cpp)
  korvel_mqtt_app_test(mqtt_explorer_actions peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/mqtt_explorer_actions_test.cpp)
  target_compile_definitions(mqtt_explorer_sparkplug PRIVATE KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_definitions(mqtt_explorer_actions PRIVATE KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# The Sparkplug page of a live session, and the topic-map page.
if(TARGET mqtt-ui)
  foreach(check mqtt_sparkplug_live mqtt_sparkplug_events mqtt_topicmap_page)
    korvel_mqtt_app_test(${check} peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/${check}_test.cpp)
    target_compile_definitions(${check} PRIVATE KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endif()
# The MQTT dialogs in the headless application with the real engine, against mosquitto, the tap,
# mqtt-packet, sparkplug-payload and the bench simulator; the connection dialog against
# mosquitto and gnome-keyring; the discover dialog, each case in a network namespace.
if(TARGET mqtt-ui)
  foreach(check mqtt_dialogs_live mqtt_dialogs_sparkplug mqtt_connection_dialog_live mqtt_connection_test_brokers
                mqtt_discover_dialog)
    korvel_mqtt_app_test(${check} peer ${CMAKE_SOURCE_DIR}/mqtt-ui/tests/hosted/${check}_test.cpp)
  endforeach()
endif()
