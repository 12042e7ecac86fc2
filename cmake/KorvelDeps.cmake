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
endif()
