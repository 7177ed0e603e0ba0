# Writes the parameter table with kestil-render, then has kestil-hostcheck load the built bundles
# and compare against it. Run by ctest with -DRENDER=, -DHOSTCHECK=, -DVST3=, -DLV2= and -DWORK=.
file(MAKE_DIRECTORY "${WORK}")
# The plug-in target names a file inside the bundle; the host wants the bundle itself.
get_filename_component(VST3 "${VST3}" ABSOLUTE)
set(params "${WORK}/hostcheck-params.tsv")
execute_process(COMMAND "${RENDER}" --list-params OUTPUT_FILE "${params}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kestil-render --list-params failed: ${status}")
endif()
execute_process(COMMAND "${HOSTCHECK}" --params "${params}" --vst3 "${VST3}" --lv2 "${LV2}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "kestil-hostcheck failed: ${status}")
endif()
