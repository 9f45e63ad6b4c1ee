# The fuzz targets of fuzz/targets (which the bench scripts read too): FUZZ_TARGETS, the names,
# and for each name N, FUZZ_MAX_LEN_N and FUZZ_LIBS_N.
set(FUZZ_TARGETS_FILE ${PROJECT_SOURCE_DIR}/fuzz/targets)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FUZZ_TARGETS_FILE})
file(STRINGS ${FUZZ_TARGETS_FILE} fuzz_lines REGEX "^[^#]")
set(FUZZ_TARGETS)
foreach(line IN LISTS fuzz_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name max_len)
  list(APPEND FUZZ_TARGETS ${name})
  set(FUZZ_MAX_LEN_${name} ${max_len})
  set(FUZZ_LIBS_${name} ${fields})
endforeach()
