# Installs the build into a fresh prefix outside every folder that holds content, then checks
# that the installed executable finds its installed content and plays the demo from there.
# Usage: cmake -DBUILD=<build folder> -P InstalledDemo.cmake
string(RANDOM LENGTH 10 suffix)
set(work "$ENV{TMPDIR}")
if(NOT work)
  set(work /tmp)
endif()
set(work "${work}/velmora-installed-${suffix}")
set(prefix "${work}/prefix")

function(fail message)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${message}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install ${BUILD} failed (${rc}): ${err}")
endif()

execute_process(COMMAND "${prefix}/bin/velmora" validate WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Content in ${prefix}/share/velmora/content is valid")
  fail("the installed executable did not check the installed content (${rc}):\n${out}${err}")
endif()

execute_process(COMMAND "${prefix}/bin/velmora" demo --data "${work}/data" WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "the last step was reached")
  fail("the installed demo did not reach the last step (${rc}):\n${out}${err}")
endif()
file(REMOVE_RECURSE "${work}")
