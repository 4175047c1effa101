# mq_test(NAME name SOURCES a_test.cpp ... LIBS lib ...): one GoogleTest executable, registered
# with CTest. Tests run with a temporary QUILLARET_HOME so they never touch the real home.
function(mq_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  # Test programs build at the libraries' optimisation level: the inline and template code they
  # share with the libraries links once, possibly from a test's object, so a lower level there
  # would run part of the library unoptimised under test. With debug info the test sources keep
  # line tables only (-g1, enough for backtraces and sanitizer reports), which saves most of what
  # the optimiser costs in their batches; -g never changes the generated code.
  target_compile_options(${ARG_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    MQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${ARG_NAME}
    # Each property takes one value here: gtest_discover_tests splits a list at its semicolons.
    PROPERTIES ENVIRONMENT "QUILLARET_HOME=${CMAKE_BINARY_DIR}/test-home"
               ENVIRONMENT_MODIFICATION "MORVAQUENTIS_LOG=set:off"
    DISCOVERY_TIMEOUT 60)
endfunction()
