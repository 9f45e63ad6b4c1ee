# Prints the viewer stub's size when its sources are compiled with each of a few extra compiler
# flags: what each size lever would give, before anyone weighs it. The stubs are built only to
# be measured; none is run.
#
#   cmake -DCXX=g++ -DLD=ld -DOBJCOPY=objcopy "-DFLAGS=..." "-DSOURCES=a.S;b.cpp;..."
#         "-DINCLUDES=-Iviewer;-I." -DLINKER_SCRIPT=viewer.ld -DSTUB_BIN=viewer_stub.bin -DWORK=dir
#         -P bench/stub_levers.cmake
# The first build, with no extra flag, must come out as the real stub (STUB_BIN); otherwise this
# build has drifted from the stub's and its figures are not the stub's.
cmake_minimum_required(VERSION 3.25)
# Extra flags per build, blank-separated; the first build has none. The stub is built with
# -mregparm=3 -freg-struct-return -mrtd, so the second to fifth builds take those back.
set(LEVERS
  "as built"
  "-mregparm=0 -fpcc-struct-return -mno-rtd"
  "-mregparm=0"
  "-fpcc-struct-return"
  "-mno-rtd"
  "-fno-inline-small-functions"
  "-fno-inline-functions-called-once"
  "-fno-inline")

file(MAKE_DIRECTORY ${WORK})
set(reference 0)
message(STATUS "viewer stub size per compiler flag (built to be measured, not run)")
foreach(name IN LISTS LEVERS)
  set(extra)
  if(reference)
    separate_arguments(extra UNIX_COMMAND "${name}")
  endif()
  string(MAKE_C_IDENTIFIER "${name}" tag)
  set(objects)
  set(failed "")
  foreach(src IN LISTS SOURCES)
    get_filename_component(base ${src} NAME)
    set(obj ${WORK}/${tag}_${base}.o)
    execute_process(COMMAND ${CXX} ${FLAGS} ${extra} ${INCLUDES} -c ${src} -o ${obj}
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(rc)
      string(REGEX MATCH "error: [^\n]*" failed "${err}")
      break()
    endif()
    list(APPEND objects ${obj})
  endforeach()
  if(NOT failed)
    execute_process(COMMAND ${LD} -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments
      -T ${LINKER_SCRIPT} -o ${WORK}/${tag}.elf ${objects} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(rc)
      string(REGEX MATCH "[^\n]*" failed "${err}")
    else()
      execute_process(COMMAND ${OBJCOPY} -O binary ${WORK}/${tag}.elf ${WORK}/${tag}.bin)
    endif()
  endif()
  if(failed)
    message(STATUS "  ${name}: does not build: ${failed}")
    continue()
  endif()
  file(SIZE ${WORK}/${tag}.bin size)
  if(reference EQUAL 0)
    set(reference ${size})
    file(SIZE ${STUB_BIN} stub_size)
    if(NOT size EQUAL stub_size)
      message(STATUS "  (built here without extra flags: ${size} bytes, but the stub has "
                     "${stub_size}: these sources or flags differ from the stub's build)")
    endif()
    message(STATUS "  ${size}\t${name}")
  else()
    math(EXPR change "${size} - ${reference}")
    if(change GREATER_EQUAL 0)
      set(change "+${change}")
    endif()
    message(STATUS "  ${size}\t${name} (${change})")
  endif()
endforeach()
