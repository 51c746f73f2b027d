# Installs the build into a scratch prefix and imports the Python module from
# where the install put it, with nothing of the build tree on the path; then
# installs it with the configured prefix (below a DESTDIR) and checks that
# the module lands under that prefix, in a folder that the platform's
# Python 3 (SITE_PYTHON, when configure found one) imports from without
# PYTHONPATH.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
set(ENV{PYTHONPATH} "${WORK_DIR}/${SITE_REL}")
execute_process(COMMAND ${PYTHON} -c "import py1013_vanto124 as m; print(m.cvar.ext_name, m.__file__)"
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "^py1013_vanto124 ${WORK_DIR}/")
  message(FATAL_ERROR "import of the installed module failed: ${out} ${err}")
endif()
message(STATUS "${out}")

set(dest ${WORK_DIR}_destdir)
file(REMOVE_RECURSE ${dest})
set(ENV{DESTDIR} ${dest})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_QUIET)
unset(ENV{DESTDIR})
if(rc)
  message(FATAL_ERROR "install with the configured prefix failed")
endif()
file(GLOB_RECURSE found ${dest}/*py1013_vanto124*)
file(GLOB want ${dest}${PREFIX}/${SITE_REL}/py1013_vanto124*)
file(REMOVE_RECURSE ${dest})
if(NOT want OR NOT found STREQUAL want)
  message(FATAL_ERROR "the module went to '${found}', not under ${PREFIX}/${SITE_REL}")
endif()

if(SITE_PYTHON)
  # The installed module imports with the platform's interpreter too, and
  # the folder for the configured prefix is one it searches by itself.
  execute_process(COMMAND ${SITE_PYTHON} -c "import py1013_vanto124 as m; print(m.cvar.ext_name)"
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc OR NOT out MATCHES "^py1013_vanto124")
    message(FATAL_ERROR "${SITE_PYTHON} does not import the installed module: ${out} ${err}")
  endif()
  unset(ENV{PYTHONPATH})
  execute_process(COMMAND ${SITE_PYTHON} -c "import sys; print('\\n'.join(sys.path))"
    OUTPUT_VARIABLE paths RESULT_VARIABLE rc)
  string(REPLACE "\n" ";" paths "${paths}")
  list(FIND paths "${PREFIX}/${SITE_REL}" at)
  if(rc OR at LESS 0)
    message(FATAL_ERROR "${SITE_PYTHON} does not search ${PREFIX}/${SITE_REL}: ${paths}")
  endif()
  message(STATUS "${SITE_PYTHON} imports the module from ${PREFIX}/${SITE_REL}")
endif()
