# KORVEL_TSAN: the thread sanitizer over the whole tree, for scripts/tsan. It cannot share a
# process with AddressSanitizer, so it excludes KORVEL_SANITIZE. GCC 12 warns at every use of
# std::atomic_thread_fence that the sanitizer does not follow it; Asio's handler calls use one
# beside the mutex that orders them, so the warning would stand in every object that runs a
# handler and is turned off.
if(KORVEL_TSAN)
  if(KORVEL_SANITIZE)
    message(FATAL_ERROR "KORVEL_TSAN and KORVEL_SANITIZE exclude each other: configure one tree for each")
  endif()
  if(KORVEL_FUZZ)
    message(FATAL_ERROR "KORVEL_TSAN is for the test trees, not for the fuzz targets")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
