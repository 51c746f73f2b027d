# Unity build: the files of one folder are compiled a few at a time as one
# translation unit (VANTO_UNITY_BATCH files each, in name order), which parses
# the shared headers once per batch instead of once per file. Batches never
# span two folders, so a new file only regroups the files of its own folder.
#
# In a batch, the private names of its files (static functions, anonymous
# namespaces) and their macros meet. A file whose private names collide with
# a neighbour's, or that a neighbour's names would change, is listed in
# cmake/unity_skip.cmake and compiled on its own, as in a normal build:
# renaming private helpers across the tree is not needed. A collision shows
# as a compile error ("redefinition of ..."): add the file named in it to the
# list (scripts/unity_skip.py collects them from a failed build's log).

include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)

# vanto_unity(TARGET BASE_DIR [SOURCES...]): groups the target's sources below
# BASE_DIR by folder and batch; files on the skip list (paths relative to the
# project root) stay separate translation units. Given SOURCES, the batches
# are those of that list and the target's sources keep their batch in it: a
# program made of some of a folder's files (VANTO_DATA_TESTS_ONLY) meets no
# neighbours in a batch that the whole folder's program would not.
function(vanto_unity target base)
  if(NOT VANTO_UNITY)
    return()
  endif()
  get_target_property(own ${target} SOURCES)
  set(sources ${ARGN})
  if(NOT sources)
    set(sources ${own})
  endif()
  list(SORT sources)
  set(count_in "")
  foreach(src ${sources})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST VANTO_UNITY_SKIP OR NOT src MATCHES "\\.cpp$")
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    file(RELATIVE_PATH folder ${base} ${src})
    get_filename_component(folder ${folder} DIRECTORY)
    string(MAKE_C_IDENTIFIER "f_${folder}" key)
    if(NOT DEFINED n_${key})
      set(n_${key} 0)
    endif()
    math(EXPR batch "${n_${key}} / ${VANTO_UNITY_BATCH}")
    math(EXPR n_${key} "${n_${key}} + 1")
    if(src IN_LIST own)
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP "${key}_${batch}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
