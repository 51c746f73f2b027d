# Installs the build into a scratch prefix and imports the Python module from
# where the install put it, with nothing of the build tree on the path.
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
