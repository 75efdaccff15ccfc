# Warnings and sanitizer flags shared by every target of the project.
function(framekit_set_warnings target)
  # The kits name their message codes with multi-character constants.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-multichar)
endfunction()

if(FRAMEKIT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(FRAMEKIT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT FRAMEKIT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "FRAMEKIT_SANITIZE must be '', 'address' or 'thread'")
endif()
