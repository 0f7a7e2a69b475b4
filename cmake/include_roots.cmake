# Include roots: the one way a target reaches the module's headers.
#
# Sources include headers by their path from the tree's root ("engine/engine.h"),
# but no library has the tree's root on its include path. Each has a root of its
# own instead: a directory in the build tree that holds links to its folder (or to
# single headers) under the same paths, given PUBLIC so that it passes to every
# target that links the library. A source then finds the headers of its own layer
# and of the layers it links, and an include of any other finds no file.

# wavelle_include_root(VAR NAME PATH...): makes the root NAME with a link to each
# PATH (a folder or a file of the tree, relative to its root) and sets VAR to its
# directory. Made anew at every configure, so a PATH taken out of the list is gone.
function(wavelle_include_root var name)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
  # Removes the links, never what they point to.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "include root ${name}: ${path} is not in the tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# wavelle_layer_headers(TARGET PATH...): TARGET and whatever links it reach PATHs.
function(wavelle_layer_headers target)
  wavelle_include_root(root ${target} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
