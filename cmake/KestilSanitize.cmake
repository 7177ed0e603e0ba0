# Sanitized builds: KESTIL_SANITIZE=address (AddressSanitizer + UndefinedBehaviorSanitizer) or
# KESTIL_SANITIZE=thread (ThreadSanitizer). The flags go on every target of the tree, so the
# library, the JUCE modules compiled into it, the renderer core and the test binary are all
# instrumented alike; ThreadSanitizer in particular reports false races across uninstrumented code.
set(KESTIL_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan+UBSan) or thread (TSan)")
set_property(CACHE KESTIL_SANITIZE PROPERTY STRINGS "" address thread)

if(KESTIL_SANITIZE STREQUAL "")
    return()
endif()

if(KESTIL_SANITIZE STREQUAL "address")
    # UBSan must stop the run on its first finding, or a test can pass over undefined behaviour.
    set(KESTIL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(KESTIL_SANITIZE STREQUAL "thread")
    set(KESTIL_SANITIZE_FLAGS -fsanitize=thread)
else()
    message(FATAL_ERROR "KESTIL_SANITIZE must be empty, address or thread (got '${KESTIL_SANITIZE}')")
endif()

# -O1 keeps the runs short while the frame pointers and debug info keep the reports readable.
# The build type should be RelWithDebInfo (NDEBUG, as in a release, and no -O3 from JUCE's
# recommended flags overriding this -O1).
add_compile_options(${KESTIL_SANITIZE_FLAGS} -fno-omit-frame-pointer -g -O1)
add_link_options(${KESTIL_SANITIZE_FLAGS})
add_compile_definitions(KESTIL_SANITIZE_BUILD=1)

# Plug-in bundles and benchmarks have no meaning under a sanitizer.
set(KESTIL_BUILD_PLUGIN OFF CACHE BOOL "Build the VST3, LV2 and Standalone plug-ins" FORCE)
set(KESTIL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
message(STATUS "Sanitized build: ${KESTIL_SANITIZE} (plug-ins and benchmarks off)")
