# Installs the build into a fresh prefix and runs the installed picexe, as a user would after
# `cmake --install build --prefix DIR`.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
execute_process(COMMAND "${PREFIX}/bin/picexe" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT status EQUAL 0 OR NOT version MATCHES "^picexe [0-9]")
  message(FATAL_ERROR "the installed picexe answered ${status}: ${version}")
endif()
