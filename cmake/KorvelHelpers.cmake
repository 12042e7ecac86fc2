# Build helpers shared by every library of the tree.
include(GoogleTest OPTIONAL)

# korvel_library(NAME [DEPS dep...] [SOURCES src...] [PRIVATE_DEPS dep...])
# A static library in folder NAME with headers under NAME/include. Without SOURCES every
# .cpp under NAME/src is compiled.
function(korvel_library NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  add_library(${NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# korvel_only_closure(OUT ONLY FOLDERS)
# Sets OUT to the folders named in ONLY together with every in-tree library their
# korvel_library DEPS name, and theirs, in the order of FOLDERS (a dependency's sub-folders,
# such as vantry-ui/fonts, come with it). A name that is no folder of the tree stops the
# configuration.
function(korvel_only_closure OUT ONLY FOLDERS)
  set(wanted)
  foreach(name IN LISTS ONLY)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${name}/CMakeLists.txt)
      message(FATAL_ERROR "KORVEL_ONLY: ${name} is not a library folder of the tree")
    endif()
    list(APPEND wanted ${name})
  endforeach()
  set(pending ${wanted})
  while(pending)
    list(POP_FRONT pending name)
    set(deps)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${name}/CMakeLists.txt)
      file(READ ${CMAKE_SOURCE_DIR}/${name}/CMakeLists.txt text)
      string(REGEX MATCH "korvel_library\\([^)]*\\)" call "${text}")
      string(REGEX REPLACE "[ \t\r\n]+" ";" words "${call}")
      set(in_deps OFF)
      foreach(word IN LISTS words)
        if(word STREQUAL "DEPS")
          set(in_deps ON)
        elseif(word MATCHES "^(PRIVATE_DEPS|SOURCES)$")
          set(in_deps OFF)
        elseif(in_deps)
          string(REGEX REPLACE "\\)$" "" word "${word}")
          list(APPEND deps ${word})
        endif()
      endforeach()
    endif()
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST wanted AND dep IN_LIST FOLDERS AND EXISTS ${CMAKE_SOURCE_DIR}/${dep}/CMakeLists.txt)
        list(APPEND wanted ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(ordered)
  foreach(folder IN LISTS FOLDERS)
    string(REGEX REPLACE "/.*" "" top "${folder}")
    if(folder IN_LIST wanted OR top IN_LIST wanted)
      list(APPEND ordered ${folder})
    endif()
  endforeach()
  foreach(name IN LISTS wanted)
    if(NOT name IN_LIST ordered)
      list(APPEND ordered ${name})
    endif()
  endforeach()
  set(${OUT} ${ordered} PARENT_SCOPE)
endfunction()

# korvel_protocol(KIND NAME name SHORT short FOLDER folder OPTION option CORE lib... ENGINE lib
#                 FRONT_END lib FUZZ folder...)
# Adds a protocol to the program's list (cmake/protocols.cmake): KORVEL_PROTOCOLS holds the
# kinds in list order, and KORVEL_PROTOCOL_<KIND>_<FIELD> each field. Its option builds its
# libraries, ON unless told.
function(korvel_protocol KIND)
  cmake_parse_arguments(ARG "" "NAME;SHORT;FOLDER;OPTION;ENGINE;FRONT_END" "CORE;FUZZ" ${ARGN})
  foreach(field NAME SHORT FOLDER OPTION ENGINE FRONT_END)
    if(NOT ARG_${field})
      message(FATAL_ERROR "korvel_protocol(${KIND}) needs ${field}")
    endif()
    set(KORVEL_PROTOCOL_${KIND}_${field} "${ARG_${field}}" PARENT_SCOPE)
  endforeach()
  set(KORVEL_PROTOCOL_${KIND}_CORE ${ARG_CORE} PARENT_SCOPE)
  set(KORVEL_PROTOCOL_${KIND}_FUZZ ${ARG_FUZZ} PARENT_SCOPE)
  set(KORVEL_PROTOCOL_${KIND}_FOLDERS ${ARG_CORE} ${ARG_ENGINE} ${ARG_FRONT_END} PARENT_SCOPE)
  set(kinds ${KORVEL_PROTOCOLS} ${KIND})
  set(KORVEL_PROTOCOLS ${kinds} PARENT_SCOPE)
  option(${ARG_OPTION} "Build the ${ARG_NAME} front end" ON)
endfunction()

# korvel_front_end(TARGET KIND kind NAMESPACE ns)
# Marks a library as a protocol's front end for the program's list of front ends: KIND is one
# of the list's kinds (cmake/protocols.cmake), and its header TARGET/front_end.hpp declares
# `std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv&)` in namespace ns.
function(korvel_front_end TARGET)
  cmake_parse_arguments(ARG "" "KIND;NAMESPACE" "" ${ARGN})
  if(NOT ARG_KIND IN_LIST KORVEL_PROTOCOLS OR NOT ARG_NAMESPACE)
    list(JOIN KORVEL_PROTOCOLS "|" kinds)
    message(FATAL_ERROR "korvel_front_end(${TARGET}) needs KIND ${kinds} and a NAMESPACE")
  endif()
  set_target_properties(${TARGET} PROPERTIES KORVEL_FRONT_END_KIND ${ARG_KIND}
                                             KORVEL_FRONT_END_NAMESPACE ${ARG_NAMESPACE})
endfunction()

# Under the sanitizers the test, benchmark and fuzz-replay programs keep their symbols but not
# their line tables: each of some 540 held its own copy of the libraries' debug information, a
# third of the tree's disk. Their sanitizer reports name functions; the program itself keeps
# file and line, as does a test whose target sets KORVEL_KEEP_LINES (one that reads its own).
function(korvel_lean_test_program NAME)
  if(KORVEL_SANITIZE AND KORVEL_COMPACT_DEBUG)
    target_link_options(${NAME} PRIVATE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:KORVEL_KEEP_LINES>>>:-Wl,--strip-debug>)
  endif()
endfunction()

# korvel_test(NAME LABEL unit|peer|gui SOURCES src... [DEPS dep...] [TIMEOUT seconds]
#             [PROPERTIES prop value...])
# A GoogleTest program; each test case becomes a ctest carrying the one label (and PROPERTIES).
function(korvel_test NAME)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "korvel_test(${NAME}) needs a LABEL")
  endif()
  if(NOT ARG_LABEL MATCHES "^(unit|peer|gui)$")
    message(FATAL_ERROR "korvel_test(${NAME}): unknown label ${ARG_LABEL}")
  endif()
  # A bound for a test that hangs, not for a slow one: on a machine busy beside the run, the
  # seconds of sanitized CPU some unit tests take (the RSA of every security policy) stretch
  # ten times and more, so every label gets the same three minutes.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  # The thread sanitizer makes a program some five to fifteen times slower.
  if(KORVEL_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_executable(${NAME} ${ARG_SOURCES})
  korvel_lean_test_program(${NAME})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} korvel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${NAME} PRIVATE
    KORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${NAME}
    TEST_PREFIX "${NAME}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
               ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# korvel_gui_test(NAME SOURCES src... [DEPS dep...] [INCLUDES dir...] [TIMEOUT seconds]
#                 [RESOURCE_LOCK lock...])
# A library's program-level GUI test: a GoogleTest program (label gui, 300 s a case unless
# TIMEOUT says) that starts the `korvel` program under Xvfb as a separate process, so it is
# built after the program and links none of it. INCLUDES are its extra header folders;
# RESOURCE_LOCK names what its cases hold alone (a fixed port the program binds). Nothing is
# registered where the program is not configured.
function(korvel_gui_test NAME)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;INCLUDES;RESOURCE_LOCK" ${ARGN})
  if(KORVEL_ONLY AND NOT "app" IN_LIST KORVEL_ONLY_FOLDERS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  korvel_test(${NAME} LABEL gui SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} TIMEOUT ${ARG_TIMEOUT} PROPERTIES ${lock})
  if(ARG_INCLUDES)
    target_include_directories(${NAME} PRIVATE ${ARG_INCLUDES})
  endif()
  add_dependencies(${NAME} korvel)
endfunction()

# korvel_bench(NAME SOURCES src... [DEPS dep...] [SMOKE_ARGS arg...])
# A benchmark program under bench/. The tree runs it once in a short smoke mode as a
# `bench` test, so it keeps building and running; it prints its ratio and judges no time.
function(korvel_bench NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SMOKE_ARGS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  korvel_lean_test_program(${NAME})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS})
  if(NOT ARG_SMOKE_ARGS)
    set(ARG_SMOKE_ARGS --smoke)
  endif()
  add_test(NAME bench.${NAME} COMMAND ${NAME} ${ARG_SMOKE_ARGS})
  set_tests_properties(bench.${NAME} PROPERTIES LABELS bench TIMEOUT 300)
endfunction()

# korvel_fuzz_target(NAME SOURCES src... [DEPS dep...] CORPUS dir)
# An LLVMFuzzerTestOneInput harness. The ordinary build links it to a small main that
# replays every corpus file (and every saved crash under CORPUS/../crashes) as a unit test;
# with KORVEL_FUZZ it is linked to AFL++'s driver for scripts/fuzz.
function(korvel_fuzz_target NAME)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "korvel_fuzz_target(${NAME}) needs a CORPUS")
  endif()
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  # Under the thread sanitizer a harness is only declared, not built nor replayed: each one
  # decodes on a single thread, and the address sanitizer's tree replays every corpus.
  if(KORVEL_TSAN)
    add_executable(${NAME} EXCLUDE_FROM_ALL ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${NAME} PRIVATE ${ARG_DEPS})
    return()
  endif()
  add_executable(${NAME} ${ARG_SOURCES})
  korvel_lean_test_program(${NAME})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS})
  if(KORVEL_FUZZ)
    # AFL++'s driver needs the GCC plugin's runtime; with the plugin unavailable (it refuses
    # a GCC build other than the one it was made with) the classic instrumentation runs our
    # own one-input-per-run main.
    if(KORVEL_FUZZ_DRIVER STREQUAL "afl")
      target_link_libraries(${NAME} PRIVATE /usr/lib/afl/libAFLDriver.a)
    else()
      target_sources(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz_afl_main.cpp)
    endif()
    set_property(GLOBAL APPEND PROPERTY KORVEL_FUZZ_TARGETS "${NAME}|${corpus}")
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${NAME} ${corpus}\n")
  else()
    target_sources(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    get_filename_component(crashes ${corpus}/../crashes ABSOLUTE)
    add_test(NAME fuzz_replay.${NAME} COMMAND ${NAME} ${corpus} ${crashes})
    set_tests_properties(fuzz_replay.${NAME} PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()
