# Runs a first program (EXE) on MODEL and checks its exit status (RC) and
# output: standard output against OUT, standard error against ERR (regular
# expressions; an empty ERR asks for nothing on standard error).
execute_process(COMMAND ${EXE} ${MODEL} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "${RC}" OR NOT out MATCHES "${OUT}" OR (ERR AND NOT err MATCHES "${ERR}")
   OR (NOT ERR AND NOT err STREQUAL ""))
  message(FATAL_ERROR "${EXE} ${MODEL}: exit ${rc} (want ${RC})\nstdout:\n${out}\nstderr:\n${err}")
endif()
message("${out}${err}")
