# Crash reports: the test-only probe program and the tests that run it.
# Included from app/CMakeLists.txt after the app library is defined.
if(NOT DEFINED KORVEL_CRASH_APP_LIBRARY)
  foreach(candidate korvel_app app korvel-app)
    if(TARGET ${candidate})
      set(KORVEL_CRASH_APP_LIBRARY ${candidate})
      break()
    endif()
  endforeach()
endif()
if(NOT KORVEL_CRASH_APP_LIBRARY)
  message(FATAL_ERROR "crash.cmake: set KORVEL_CRASH_APP_LIBRARY to the app library target")
endif()

add_executable(crash_probe ${CMAKE_CURRENT_LIST_DIR}/crash_probe.cpp)
target_link_libraries(crash_probe PRIVATE ${KORVEL_CRASH_APP_LIBRARY})

korvel_test(crash_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/crash_test.cpp
            DEPS ${KORVEL_CRASH_APP_LIBRARY})
korvel_test(crash_probe_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/crash_probe_test.cpp
            DEPS ${KORVEL_CRASH_APP_LIBRARY})
add_dependencies(crash_probe_test crash_probe)
