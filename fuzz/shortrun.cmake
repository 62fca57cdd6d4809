# One short fuzz run (ctest, label fuzz): EXE from a fresh copy of CORPUS, at most RUNS
# inputs and SECONDS seconds; new inputs land in WORK/new, a crash in WORK/.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
execute_process(
  COMMAND ${EXE} -runs=${RUNS} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} found a fault (exit ${rc}); its input is in ${WORK}")
endif()
