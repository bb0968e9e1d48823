# Builds the people again into a scratch folder and checks that every committed model in
# content/people is byte for byte what its description gives (a description edited without
# `cmake --build build --target people` fails here, naming the model).
#   cmake -DBUILDER=... -DDESCRIPTIONS=dir -DMODELS=dir -DSCRATCH=dir -P CheckModels.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB descriptions ${DESCRIPTIONS}/*.json)
execute_process(COMMAND ${BUILDER} --out ${SCRATCH} ${descriptions} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the people builder failed (${status})")
endif()
file(GLOB built RELATIVE ${SCRATCH} ${SCRATCH}/*.glb)
file(GLOB committed RELATIVE ${MODELS} ${MODELS}/*.glb)
if(NOT built STREQUAL committed)
  message(FATAL_ERROR "content/people holds ${committed}, the descriptions make ${built}")
endif()
foreach(model IN LISTS built)
  file(SHA256 ${SCRATCH}/${model} fresh)
  file(SHA256 ${MODELS}/${model} stored)
  if(NOT fresh STREQUAL stored)
    message(FATAL_ERROR "content/people/${model} is not what its description makes: run `cmake --build build --target people`")
  endif()
endforeach()
