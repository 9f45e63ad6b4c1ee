# Each host library's public include folder holds its own headers and nothing else. The folder is
# generated in the build tree and holds one link, named like the library's source folder and
# pointing at it, so that the headers keep their names from the repository root ("format/rle.hpp",
# "tools/dosbox/process.hpp") while the rest of the repository stays out of reach: a target
# reaches another folder's headers only by linking its library.
#
# own_include_folder(target folder): folder is the library's source folder, from the root.
function(own_include_folder target folder)
  set(tree ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${tree}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${tree}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()
