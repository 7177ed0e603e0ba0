# Runs lv2_validate on the TTL files of the built LV2 bundle and fails on any error it reports. It may
# exit 0 with errors printed, so its output is read as well as its status. Run by ctest with
# -DVALIDATE= (the lv2_validate program, empty when it was not found) and -DLV2= (the bundle).
if(NOT VALIDATE)
    message(FATAL_ERROR "lv2_validate not found: it comes with Debian's lv2-dev and sordi packages "
                        "(scripts/setup.sh installs them)")
endif()
file(GLOB ttl "${LV2}/*.ttl")
list(LENGTH ttl count)
if(count LESS 2)
    message(FATAL_ERROR "expected the bundle's manifest.ttl and dsp.ttl in ${LV2}, found ${count} files")
endif()
execute_process(COMMAND "${VALIDATE}" ${ttl}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}\n${err}")
message("${all}")
string(REGEX MATCHALL "(^|\n)error:[^\n]*" errors "${all}")
list(LENGTH errors errorCount)
string(REGEX MATCH "Found ([0-9]+) errors" summary "${all}")
if(NOT summary)
    message(FATAL_ERROR "lv2_validate printed no summary (status ${status})")
endif()
if(NOT CMAKE_MATCH_1 EQUAL 0 OR errorCount GREATER 0 OR NOT status EQUAL 0)
    message(FATAL_ERROR "lv2_validate: ${CMAKE_MATCH_1} errors (${errorCount} error lines, status ${status})")
endif()
message("lv2_validate: ${count} TTL files, no errors")
