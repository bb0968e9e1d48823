# Makes the Debian package of the build in a fresh folder and checks that it declares its
# runtime dependencies and holds the executable and the content.
# Usage: cmake -DBUILD=<build folder> -P DebianPackage.cmake
string(RANDOM LENGTH 10 suffix)
set(work "${BUILD}/package-check-${suffix}")

function(fail message)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "${message}")
endfunction()

execute_process(COMMAND cpack -G DEB -B "${work}" --config "${BUILD}/CPackConfig.cmake"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB packages "${work}/*.deb")
list(LENGTH packages count)
if(NOT rc EQUAL 0 OR NOT count EQUAL 1)
  fail("cpack -G DEB made ${count} packages (${rc}):\n${out}${err}")
endif()

execute_process(COMMAND dpkg-deb -f ${packages} Depends OUTPUT_VARIABLE depends RESULT_VARIABLE rc)
foreach(needed libsdl2-2.0-0 libpocketsphinx3 pocketsphinx-en-us libespeak-ng1 libflite1 fonts-dejavu-core)
  if(NOT depends MATCHES "(^|, )${needed}( |,|\n|$)")
    fail("the package does not depend on ${needed}; it depends on: ${depends}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -c ${packages} OUTPUT_VARIABLE files RESULT_VARIABLE rc)
foreach(needed "./usr/bin/velmora" "./usr/share/velmora/content/project.json"
               "./usr/share/velmora/content/speech/pronunciations.txt")
  string(FIND "${files}" " ${needed}\n" at)
  if(at EQUAL -1)
    fail("the package does not hold ${needed}; it holds:\n${files}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
