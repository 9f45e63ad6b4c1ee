# Prints the viewer stub's size against its goals: the size, code and data and the largest
# symbols (as the build prints them), the viewer's end, and the zero-initialised buffers that
# the file carries. The buffers are the members of the viewer's state, found in a debug build
# of its state object (LAYOUT_OBJ, through gdb), whose bytes in the stub are all zero.
#
#   cmake -DBIN=stub.bin -DELF=stub.elf -DMAP=stub.map -DNM=nm -DGDB=gdb -DLAYOUT_OBJ=state.o
#         -DREPORT=cmake/ReportStub.cmake -P bench/stub_size.cmake
set(GOAL 10096)          # 0x2770: the reference viewer that the format was made with
set(STRETCH_GOAL 8192)   # 0x2000
set(MIN_BUFFER 32)       # smaller zero members are counters and flags, not buffers
set(STATE_TYPE ViewerState)
set(STATE_SYMBOL viewer_state)

set(LABEL "viewer stub")
include(${REPORT})

function(hex value out)
  math(EXPR h "${value}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} ${h} PARENT_SCOPE)
endfunction()

function(against name value goal)
  hex(${goal} h)
  math(EXPR d "${value} - ${goal}")
  if(d GREATER 0)
    message(STATUS "  ${name} ${h} (${goal}): ${d} bytes over")
  else()
    math(EXPR d "-${d}")
    message(STATUS "  ${name} ${h} (${goal}): ${d} bytes to spare")
  endif()
endfunction()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] viewer_end\n" m "${symbols}")
math(EXPR viewer_end "0x${CMAKE_MATCH_1}")
hex(${viewer_end} viewer_end_hex)
message(STATUS "viewer's end: ${viewer_end_hex} (${viewer_end} bytes)")
against("goal" ${viewer_end} ${GOAL})
against("stretch goal" ${viewer_end} ${STRETCH_GOAL})

if(NOT GDB OR NOT EXISTS "${LAYOUT_OBJ}")
  message(STATUS "zero-initialised buffers: not measured (gdb or the layout object is missing)")
  return()
endif()
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${STATE_SYMBOL}\n" m "${symbols}")
if(NOT m)
  message(STATUS "zero-initialised buffers: no ${STATE_SYMBOL} in ${ELF}")
  return()
endif()
math(EXPR state_at "0x${CMAKE_MATCH_1}")
# One line per member: name, offset and size in bytes.
execute_process(
  COMMAND ${GDB} -nx -batch -ex "python
def name(f):
    if f.name: return f.name
    join = ' or ' if f.type.strip_typedefs().code == gdb.TYPE_CODE_UNION else ' and '
    return '(' + join.join(name(m) for m in f.type.fields()) + ')'
for f in gdb.lookup_type('${STATE_TYPE}').fields(): print(name(f), f.bitpos // 8, f.type.sizeof)
" ${LAYOUT_OBJ}
  OUTPUT_VARIABLE members RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(STATUS "zero-initialised buffers: gdb could not read ${STATE_TYPE}: ${why}")
  return()
endif()
string(REGEX REPLACE "\n$" "" members "${members}")
string(REPLACE "\n" ";" members "${members}")
file(READ ${BIN} image HEX)
set(total 0)
set(lines)
foreach(line IN LISTS members)
  if(NOT line MATCHES "^(.+) ([0-9]+) ([0-9]+)$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(offset ${CMAKE_MATCH_2})
  set(size ${CMAKE_MATCH_3})
  if(size LESS MIN_BUFFER)
    continue()
  endif()
  math(EXPR at "2 * (${state_at} + ${offset})")
  math(EXPR length "2 * ${size}")
  string(SUBSTRING "${image}" ${at} ${length} bytes)
  if(bytes MATCHES "^0+$")
    math(EXPR total "${total} + ${size}")
    math(EXPR image_offset "${state_at} + ${offset}")
    hex(${image_offset} where)
    list(APPEND lines "  ${size}\t${name} (at ${where})")
  endif()
endforeach()
message(STATUS "zero-initialised buffers carried in the file: ${total} bytes")
foreach(line IN LISTS lines)
  message(STATUS "${line}")
endforeach()
math(EXPR without "${viewer_end} - ${total}")
message(STATUS "viewer's end without them: ${without} bytes")
