# Third-party libraries, all from Debian packages. Their headers are system headers so that
# our warning flags do not apply to them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc data)

# Asio is header-only: every translation unit must make the same choice of allocator for
# coroutine frames, or a frame allocated in one is freed with the other's deallocation.
add_compile_definitions(ASIO_DISABLE_STD_ALIGNED_ALLOC)

if(NOT KORVEL_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
  find_package(Freetype REQUIRED)
  find_package(OpenGL REQUIRED)
  find_package(glfw3 3.3 REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  # Debian's libimgui.a carries the GLFW and OpenGL3 backends and imgui_freetype, but its
  # pkg-config file leaves FreeType out: link it after the library.
  add_library(korvel_imgui INTERFACE)
  target_include_directories(korvel_imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIRS} /usr/include/imgui/backends)
  target_link_libraries(korvel_imgui INTERFACE ${IMGUI_LINK_LIBRARIES} Freetype::Freetype glfw OpenGL::GL ${CMAKE_DL_LIBS})
  target_compile_definitions(korvel_imgui INTERFACE IMGUI_ENABLE_FREETYPE)

  # The Node.js every test and benchmark starts its peers with (node-opcua needs 20 or later):
  # the one `scripts/install-deps --tests` puts in tests/peers/node20 where the system's is
  # older, else node on PATH. Looked up on each configure, so an install made after the first
  # one is picked up by the next.
  set(KORVEL_NODE "" CACHE FILEPATH "Node.js for the test peers (empty: tests/peers/node20's, else node on PATH)")
  file(GLOB korvel_tree_node ${CMAKE_SOURCE_DIR}/tests/peers/node20/node_modules/node-linux-*/bin/node)
  if(KORVEL_NODE)
    set(KORVEL_TEST_NODE ${KORVEL_NODE})
  elseif(korvel_tree_node)
    list(GET korvel_tree_node 0 KORVEL_TEST_NODE)
  else()
    find_program(korvel_path_node node NO_CACHE)
    if(korvel_path_node)
      set(KORVEL_TEST_NODE ${korvel_path_node})
    else()
      set(KORVEL_TEST_NODE node)
    endif()
  endif()
  message(STATUS "Node.js of the test peers: ${KORVEL_TEST_NODE}")
endif()
