# Warnings and sanitizer flags shared by every target of the project.
function(framekit_set_warnings target)
  # The kits name their message codes with multi-character constants.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-multichar)
endfunction()

# FRAMEKIT_SANITIZER_ENVIRONMENT: what every test process of a sanitizer build runs with
# (its reports fail the test; the suppression files say what is known and why).
set(FRAMEKIT_SANITIZER_FILES ${CMAKE_CURRENT_LIST_DIR}/../tools/sanitizers)
set(FRAMEKIT_SANITIZER_ENVIRONMENT "")
if(FRAMEKIT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(FRAMEKIT_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${FRAMEKIT_SANITIZER_FILES}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
elseif(FRAMEKIT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The longest history: a suppression only matches a race whose earlier access still
  # has its stack.
  set(FRAMEKIT_SANITIZER_ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${FRAMEKIT_SANITIZER_FILES}/tsan.supp:second_deadlock_stack=1:history_size=7:print_suppressions=0")
elseif(NOT FRAMEKIT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "FRAMEKIT_SANITIZE must be '', 'address' or 'thread'")
endif()

# The fuzz build: clang's libFuzzer coverage with ASan and UBSan over the whole library,
# so that the targets in fuzz/ see into the code they drive.
if(FRAMEKIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FRAMEKIT_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(NOT FRAMEKIT_SANITIZE STREQUAL "")
    message(FATAL_ERROR "FRAMEKIT_FUZZ brings its own sanitizers; leave FRAMEKIT_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
