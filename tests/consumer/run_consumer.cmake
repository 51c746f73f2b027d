# Installs the built library into a scratch prefix, then builds and runs a
# consumer through find_package(vanto) and another through pkg-config; the
# main example, built both ways, reads, solves and prints the production
# plan, and shows the filled error message of a file it cannot read or parse.
file(REMOVE_RECURSE ${WORK_DIR})
get_filename_component(EXAMPLE_DIR ${SOURCE_DIR}/../../examples ABSOLUTE)
set(PREFIX ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_PREFIX_PATH=${PREFIX} -DEXAMPLE_DIR=${EXAMPLE_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer build failed")
endif()
# No LD_LIBRARY_PATH: the programs find the installed library through their
# run path (CMake's for the find_package build, vanto.pc's for pkg-config).
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND ${WORK_DIR}/build/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc)
  message(FATAL_ERROR "consumer (find_package) failed: ${out}")
endif()
message(STATUS "${out}")

# Runs the example program `exe` on the production plan, on a missing file
# and on a file with a syntax error.
file(WRITE ${WORK_DIR}/faulty.lp "Minimize\n obj: x + y\nSubject To\n c1: x + * y >= 1\nEnd\n")
function(check_example exe how)
  execute_process(COMMAND ${exe} ${EXAMPLE_DIR}/data/production.lp RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(rc OR NOT out MATCHES "Solution status: optimal\n" OR NOT out MATCHES "Objective value: 13\n"
     OR NOT out MATCHES "desks = 2\n" OR NOT out MATCHES "chairs = 1\n")
    message(FATAL_ERROR "example (${how}) did not solve the production plan: ${rc}\n${out}${err}")
  endif()
  message(STATUS "example (${how}):\n${out}")
  execute_process(COMMAND ${exe} ${WORK_DIR}/no-such-model.lp RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT rc OR NOT err MATCHES "Could not open file '[^']*no-such-model\\.lp' for reading")
    message(FATAL_ERROR "example (${how}) on a missing file: ${rc}\n${out}${err}")
  endif()
  execute_process(COMMAND ${exe} ${WORK_DIR}/faulty.lp RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc OR NOT err MATCHES "Line 4: Expected number, found '\\*'")
    message(FATAL_ERROR "example (${how}) on a faulty file: ${rc}\n${out}${err}")
  endif()
endfunction()
check_example(${WORK_DIR}/build/solve_model find_package)

# pkg-config consumer
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs vanto OUTPUT_VARIABLE flags RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config does not know vanto")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND cc ${SOURCE_DIR}/main.c ${flags} -o ${WORK_DIR}/consumer_pc RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config consumer build failed")
endif()
execute_process(COMMAND ${WORK_DIR}/consumer_pc RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc)
  message(FATAL_ERROR "consumer (pkg-config) failed: ${out}")
endif()
message(STATUS "${out}")
execute_process(COMMAND cc -std=c11 ${EXAMPLE_DIR}/solve_model.c ${flags} -o ${WORK_DIR}/solve_model_pc RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config build of the example failed")
endif()
check_example(${WORK_DIR}/solve_model_pc pkg-config)

# The README's first C program, built as the README builds it, on a MIP.
execute_process(COMMAND cc ${EXAMPLE_DIR}/first.c ${flags} -o ${WORK_DIR}/first_pc RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config build of examples/first.c failed")
endif()
execute_process(COMMAND ${WORK_DIR}/first_pc ${EXAMPLE_DIR}/data/knapsack.lp RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "knapsack\\.lp: integer optimal solution, objective 22\n$")
  message(FATAL_ERROR "first (pkg-config) on knapsack.lp: ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
