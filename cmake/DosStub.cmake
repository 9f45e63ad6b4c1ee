# Rules for the DOS build of the viewer: freestanding 16-bit code from the machine's g++,
# linked by ld into one flat binary, then embedded into host code as a byte array.

set(DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -nostdlib
  -fno-threadsafe-statics -ffunction-sections -fdata-sections -fno-builtin
  -mpreferred-stack-boundary=2
  -Wall -Wextra -DVIEWER_DOS)

# add_dos_stub(NAME LINKER_SCRIPT SCRIPT SOURCES src...)
# Builds NAME.bin in the build tree and a target NAME that depends on it.
function(add_dos_stub name)
  cmake_parse_arguments(ARG "" "LINKER_SCRIPT" "SOURCES;INCLUDES" ${ARGN})
  set(objects)
  foreach(src IN LISTS ARG_SOURCES)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" objname ${rel})
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/dos/${objname}.o)
    set(includes)
    foreach(inc IN LISTS ARG_INCLUDES)
      list(APPEND includes -I${inc})
    endforeach()
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/dos
      COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} ${includes} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "DOS: compiling ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  add_custom_command(
    OUTPUT ${bin} ${map}
    COMMAND ld -m elf_i386 -nostdlib --gc-sections -T ${ARG_LINKER_SCRIPT} -Map=${map} -o ${bin} ${objects}
    COMMAND ${CMAKE_COMMAND} -DBIN=${bin} -DMAP=${map} -P ${PROJECT_SOURCE_DIR}/cmake/ReportStub.cmake
    DEPENDS ${objects} ${ARG_LINKER_SCRIPT} ${PROJECT_SOURCE_DIR}/cmake/ReportStub.cmake
    COMMENT "DOS: linking ${name}.bin"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${bin})
  set_target_properties(${name} PROPERTIES STUB_BINARY ${bin})
endfunction()

# embed_binary(TARGET_LIB BIN SYMBOL HEADER_NAME DEPENDS target)
# Makes a static library TARGET_LIB whose source defines `const unsigned char SYMBOL[]` and
# `const unsigned SYMBOL_size`, declared in a generated header.
function(embed_binary lib bin symbol stub_target)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${src}
    COMMAND ${CMAKE_COMMAND} -DBIN=${bin} -DOUT=${src} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake
    DEPENDS ${bin} ${PROJECT_SOURCE_DIR}/cmake/EmbedBinary.cmake ${stub_target}
    COMMENT "Embedding ${bin}"
    VERBATIM)
  add_library(${lib} STATIC ${src})
endfunction()
