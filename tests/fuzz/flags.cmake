# QS_FUZZ: the fuzz build. Every library is instrumented for libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer; only the targets in
# tests/fuzz link the fuzzer's driver. Needs clang (CC=clang CXX=clang++).
option(QS_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(QS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QS_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
