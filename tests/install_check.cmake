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
# The studio's server is a program of its own, installed beside picexe: an address it cannot
# listen on is refused by the server itself.
execute_process(COMMAND "${PREFIX}/bin/picexe" studio --listen 256.0.0.1
                RESULT_VARIABLE studio_status ERROR_VARIABLE studio_said)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT status EQUAL 0 OR NOT version MATCHES "^picexe [0-9]")
  message(FATAL_ERROR "the installed picexe answered ${status}: ${version}")
endif()
if(NOT studio_status EQUAL 1 OR NOT studio_said MATCHES "cannot listen on 256.0.0.1")
  message(FATAL_ERROR "the installed picexe studio answered ${studio_status}: ${studio_said}")
endif()
