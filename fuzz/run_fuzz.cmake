# Runs one fuzz target as a test: first over its regression cases (each must pass), then for
# SECONDS on a working corpus seeded from the committed one, on inputs of up to MAX_LEN bytes,
# with the libFuzzer options of the file OPTIONS and the target's dictionary when it has one.
# Any finding fails the test.
file(MAKE_DIRECTORY ${CORPUS})
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${CORPUS})
endif()
file(GLOB regressions ${REGRESSIONS}/*)
if(regressions)
  execute_process(COMMAND ${FUZZER} ${regressions} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a regression case of ${FUZZER} fails again")
  endif()
endif()
set(dictionary)
if(EXISTS ${DICTIONARY})
  set(dictionary -dict=${DICTIONARY})
endif()
file(STRINGS ${OPTIONS} options REGEX "^[^#]")
separate_arguments(options UNIX_COMMAND "${options}")
get_filename_component(artifacts ${CORPUS} DIRECTORY)
execute_process(
  COMMAND ${FUZZER} ${CORPUS} ${dictionary} -max_total_time=${SECONDS} -max_len=${MAX_LEN}
    ${options} -artifact_prefix=${artifacts}/
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault; the input is in ${artifacts}")
endif()
