# Tests of the secret store. Included at the end of app/CMakeLists.txt.
set(secret_tests_dir ${CMAKE_CURRENT_LIST_DIR})
korvel_test(secret_file_test LABEL unit SOURCES ${secret_tests_dir}/secret_file_test.cpp DEPS app)
korvel_test(secret_file_python_test LABEL peer SOURCES ${secret_tests_dir}/secret_file_python_test.cpp DEPS app)
korvel_test(secrets_store_test LABEL unit SOURCES ${secret_tests_dir}/secrets_store_test.cpp DEPS app)
korvel_test(secrets_migration_test LABEL unit SOURCES ${secret_tests_dir}/secrets_migration_test.cpp DEPS app)
korvel_test(secrets_concurrency_test LABEL unit SOURCES ${secret_tests_dir}/secrets_concurrency_test.cpp DEPS app)
korvel_test(secret_service_test LABEL peer SOURCES ${secret_tests_dir}/secret_service_test.cpp DEPS app TIMEOUT 240)
