# Shared by every test folder (also when tests/engine is built alone).
include_guard(GLOBAL)
find_package(GTest REQUIRED)
include(GoogleTest)

# Every test gets a HOME of its own: plug-ins and JUCE write settings there.
set(DORVIK_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${DORVIK_TEST_HOME}")

set(DORVIK_TESTS_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(dorvik_add_gtest target)
    target_compile_options(${target} PRIVATE ${DORVIK_WARNING_FLAGS} "SHELL:-isystem ${JUCE_MODULES_DIR}")
    target_include_directories(${target} PRIVATE ${DORVIK_TESTS_DIR} ${PROJECT_SOURCE_DIR}/source)
    gtest_discover_tests(${target}
        PROPERTIES ENVIRONMENT "HOME=${DORVIK_TEST_HOME}"
        DISCOVERY_TIMEOUT 60)
endfunction()
