# Prints the size of a DOS stub with its code and data (read from the linker map) and its
# largest symbols (read from the ELF file by nm).
set(LARGEST_SYMBOLS 15)
file(SIZE ${BIN} total)
set(code 0)
set(data 0)
file(READ ${MAP} map)
# Only the memory map counts, not the list of discarded input sections before it.
string(FIND "${map}" "Linker script and memory map" start)
string(SUBSTRING "${map}" ${start} -1 map)
# Each input section line of the map reads: " .section  0xADDRESS  0xSIZE  file".
string(REGEX MATCHALL "\n \\.(text|rodata|data|bss)[^\n]*\n? *0x[0-9a-f]+ +0x[0-9a-f]+" sections "${map}")
foreach(s IN LISTS sections)
  string(REGEX MATCH "0x[0-9a-f]+ +0x([0-9a-f]+)" m "${s}")
  set(hexsize ${CMAKE_MATCH_1})
  math(EXPR n "0x${hexsize}")
  if(s MATCHES "\\.text")
    math(EXPR code "${code} + ${n}")
  else()
    math(EXPR data "${data} + ${n}")
  endif()
endforeach()
math(EXPR rest "${total} - ${code} - ${data}")
message(STATUS "${LABEL}: ${total} bytes (code ${code}, data ${data}; entry code, header area, palette and alignment ${rest})")

# nm prints "SIZE TYPE NAME" per sized symbol, smallest first, sizes in decimal.
execute_process(COMMAND ${NM} --size-sort --radix=d --demangle --print-size ${ELF}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" symbols "${symbols}")
list(REVERSE symbols)
list(LENGTH symbols count)
if(count GREATER LARGEST_SYMBOLS)
  list(SUBLIST symbols 0 ${LARGEST_SYMBOLS} symbols)
endif()
message(STATUS "${LABEL}: largest symbols, bytes")
foreach(line IN LISTS symbols)
  # "ADDRESS SIZE TYPE NAME": keep the size and the name.
  string(REGEX MATCH "^[0-9]+ 0*([0-9]+) . (.*)$" m "${line}")
  message(STATUS "  ${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}")
endforeach()
