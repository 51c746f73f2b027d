# Runs the main example on a model of the data sets (VANTO_DATA_DIR, else the
# folder beside the checkout) and checks its output against EXPECT (a
# regular expression); prints a SKIPPED line when the data are absent.
set(dir "$ENV{VANTO_DATA_DIR}")
if(NOT dir OR NOT EXISTS "${dir}/optimal.tsv")
  set(dir "${DEFAULT_DATA}")
endif()
if(NOT EXISTS "${dir}/${MODEL}")
  message("SKIPPED: ${MODEL} not found (set VANTO_DATA_DIR to the data sets)")
  return()
endif()
execute_process(COMMAND ${EXE} ${dir}/${MODEL} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the example on ${MODEL} (exit ${rc}):\n${out}${err}")
endif()
message("${out}")
