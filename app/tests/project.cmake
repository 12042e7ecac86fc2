# Tests of the project files, the value texts and the frame decoder, and the korv-fmt tool
# that the peer tests drive. Included from app/CMakeLists.txt.
set(korvel_app_src ${CMAKE_CURRENT_LIST_DIR}/../src)

# korv-fmt: a file in, text out, with the program's own project and decoder code.
set(korv_fmt_dir ${CMAKE_SOURCE_DIR}/tests/tools/korv-fmt)
add_executable(korv-fmt ${korv_fmt_dir}/main.cpp ${korv_fmt_dir}/model_json.cpp)
target_link_libraries(korv-fmt PRIVATE app)
target_include_directories(korv-fmt PRIVATE ${korvel_app_src} ${korv_fmt_dir})

function(korvel_project_test NAME LABEL)
  korvel_test(${NAME} LABEL ${LABEL} SOURCES ${ARGN} DEPS app)
  target_include_directories(${NAME} PRIVATE ${korvel_app_src} ${korv_fmt_dir})
  target_compile_definitions(${NAME} PRIVATE KORV_FMT="$<TARGET_FILE:korv-fmt>"
                                             KORVEL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
  add_dependencies(${NAME} korv-fmt)
endfunction()

korvel_project_test(value_text_test unit ${CMAKE_CURRENT_LIST_DIR}/value_text_test.cpp)
korvel_project_test(project_reader_test unit ${CMAKE_CURRENT_LIST_DIR}/project_reader_test.cpp)
korvel_project_test(app_project_writer_test unit ${CMAKE_CURRENT_LIST_DIR}/project_writer_test.cpp)
korvel_project_test(app_decoder_test unit ${CMAKE_CURRENT_LIST_DIR}/decoder_test.cpp)
korvel_project_test(project_roundtrip_test peer ${CMAKE_CURRENT_LIST_DIR}/project_roundtrip_test.cpp
                    ${korv_fmt_dir}/model_json.cpp)
korvel_project_test(decoder_peers_test peer ${CMAKE_CURRENT_LIST_DIR}/decoder_peers_test.cpp)

# The connections exchange file, the gateway check and the decoder's choice list.
korvel_project_test(exchange_file_test unit ${CMAKE_CURRENT_LIST_DIR}/exchange_file_test.cpp)
korvel_project_test(exchange_jq_test peer ${CMAKE_CURRENT_LIST_DIR}/exchange_jq_test.cpp)
korvel_project_test(gateway_test unit ${CMAKE_CURRENT_LIST_DIR}/gateway_test.cpp)
korvel_project_test(decoder_choices_test unit ${CMAKE_CURRENT_LIST_DIR}/decoder_choices_test.cpp)
korvel_project_test(gateway_view_test unit ${CMAKE_CURRENT_LIST_DIR}/gateway_view_test.cpp)
