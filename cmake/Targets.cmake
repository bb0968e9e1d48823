# One static library per folder of src/. Sources are globbed so that adding a class is adding
# its .h/.cpp pair; re-run cmake after adding files.
set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

add_library(velmora_headers INTERFACE)
target_include_directories(velmora_headers INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velmora_headers INTERFACE glm::glm Threads::Threads)
target_compile_definitions(velmora_headers INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

function(velmora_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
  # The drawing backend is its own library so that the runtime does not link OpenGL.
  if(name STREQUAL "platform")
    list(FILTER sources EXCLUDE REGEX "/src/platform/render/")
  endif()
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    return()  # a subsystem folder that has no code yet
  endif()
  add_library(velmora_${name} STATIC ${sources})
  target_include_directories(velmora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(velmora_${name} PRIVATE ${VELMORA_WARNINGS})
  # Libraries see each other's headers only; executables link them all whole, once.
  target_link_libraries(velmora_${name} PUBLIC velmora_headers)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/${dir}/Dependencies.cmake)
    include(${PROJECT_SOURCE_DIR}/src/${dir}/Dependencies.cmake)
  endif()
endfunction()

# Component types register themselves from static objects in their .cpp files, so every
# application library is linked whole into executables.
set(VELMORA_ALL_LIBRARIES platform platform_render core flow vr voice presentation autopilot session)
function(velmora_link_all target)
  foreach(lib IN LISTS VELMORA_ALL_LIBRARIES)
    if(NOT TARGET velmora_${lib})
      continue()
    endif()
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,velmora_${lib}>")
  endforeach()
endfunction()
