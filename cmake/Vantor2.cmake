# vantor2_library(<name> [QT] [DEPS <targets>...])
# Builds one static library from every source file below the calling folder, excluding sub-folders that carry
# a CMakeLists.txt of their own (they are libraries of their own) and the program's main/ folder.
function(vantor2_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE nested_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${nested_lists})
    get_filename_component(nested ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested}/")
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main/main\\.cpp$")
  if(NOT sources)
    # A folder whose code has not been written yet still gives its dependants a target to link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(NOT ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# vantor2_test(<name> DEPS <targets>... [LABEL <label>])
# One test program from every source file of the calling folder (folders with a CMakeLists.txt of their own left
# out), run through CTest one test suite a process, carrying the label when one is given. Its main comes from
# vantor2_test_support and makes every run headless and free of device nodes.
function(vantor2_test name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE nested_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${nested_lists})
    get_filename_component(nested ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vantor2_test_support GTest::gmock GTest::gtest)
  set(environment)
  if(VANTOR2_TSAN)
    # Reports from inside the uninstrumented system libraries are named in the suppression file; any other
    # report fails the test.
    set(environment
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=1 second_deadlock_stack=1")
  endif()
  # CTest reads this file before it runs: it lists the program's tests then and adds one CTest test per test suite.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${suites_file} CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/test_suites.cmake]==])
vantor2_add_test_suites([==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${ARG_LABEL}]==]
                        [==[${environment}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites_file})
endfunction()
