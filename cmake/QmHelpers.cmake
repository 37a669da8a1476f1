# Adds a sub-folder of the source tree when it has a CMakeLists.txt.
function(qm_add_folder dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# One GoogleTest program per test folder: every *_test.cpp in it.
# qm_add_test_folder(<name> LIBS <libs...> [LABELS <labels...>] [LOCK <resource>])
# LOCK runs the folder's tests one at a time (they share tables on the test servers).
# Tests run offscreen on one 1280x1024 screen (windows are kept on the screen) with a user
# data folder of their own under the build folder; other settings reach them as compile
# definitions.
function(qm_add_test_folder name)
  cmake_parse_arguments(ARG "" "LOCK" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QM_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QM_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  include(GoogleTest)
  # One value per property: gtest_discover_tests splits a list value into separate
  # arguments, which would swallow the properties after it (the folder's lock among them).
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/offscreen-screen.json"
    ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${PROJECT_BINARY_DIR}/test-data-home")
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
