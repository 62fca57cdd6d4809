# The fuzzing build (BRISLE_FUZZ): clang instruments every library for libFuzzer's
# coverage and runs it under the address and undefined-behaviour sanitizers, so that a
# fault anywhere beneath a reader is found where it happens. Only fuzz/ links libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "BRISLE_FUZZ needs clang (CC=clang CXX=clang++; scripts/fuzz sets it up)")
endif()
set(flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g -O1)
add_compile_options(${flags})
add_link_options(-fsanitize=address,undefined)
