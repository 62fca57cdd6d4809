# Helpers shared by every folder of the build.
#
# The platform layers are static libraries. They hold process-wide state (the module
# table, the clock, the window system), so there must be exactly one copy of them in a
# process: every executable links all of them whole and exports their symbols, and the
# deliverable shared libraries link none of them, taking the platform from their host
# at load time, as a library of the original took KERNEL and USER from the system.

define_property(GLOBAL PROPERTY BRISLE_PLATFORM_LIBS
  BRIEF_DOCS "platform layers linked whole into every host executable"
  FULL_DOCS "Appended to by brisle_platform_library().")

# brisle_platform_library(NAME sources...): a platform layer as a static library.
function(brisle_platform_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY BRISLE_PLATFORM_LIBS ${name})
endfunction()

# brisle_host_executable(NAME): links every platform layer whole into an executable
# and exports the platform to the libraries it loads.
function(brisle_host_executable name)
  get_property(libs GLOBAL PROPERTY BRISLE_PLATFORM_LIBS)
  set(files "")
  foreach(lib ${libs})
    string(APPEND files " $<TARGET_FILE:${lib}>")
  endforeach()
  # Whole once, before everything; the plain entries below add the layers' own
  # dependencies and make the executable relink when a layer changes.
  target_link_options(${name} PRIVATE "SHELL:-Wl,--whole-archive${files} -Wl,--no-whole-archive")
  target_link_libraries(${name} PRIVATE ${libs})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# brisle_deliverable_library(NAME sources...): a shared library of the system. It sees
# the platform's headers but not its code; its own symbols bind inside itself. Every such
# library is listed in the global property BRISLE_SHARED_LIBS (for tests that load them all).
function(brisle_deliverable_library name)
  add_library(${name} SHARED ${ARGN})
  set_property(GLOBAL APPEND PROPERTY BRISLE_SHARED_LIBS ${name})
  get_property(libs GLOBAL PROPERTY BRISLE_PLATFORM_LIBS)
  foreach(lib ${libs})
    target_include_directories(${name} PRIVATE
      $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
endfunction()

# brisle_test(NAME LABEL label SOURCES ... [LIBS ...]): a GoogleTest program whose
# tests are registered with ctest under the given label. Under the sanitizers they
# read tests/lsan.supp, the leaks of system libraries that are not ours.
function(brisle_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  brisle_host_executable(${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABEL}"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# brisle_platform_depends(NAME deps...): one platform layer uses another.
function(brisle_platform_depends name)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
