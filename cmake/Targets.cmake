# One static library per folder of src/. Sources are globbed so that adding a class is adding
# its .h/.cpp pair; re-run cmake after adding files.
set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# The fuzzing build uses clang, whose warnings differ from GCC's; the GCC build keeps them errors.
if(VELMORA_FUZZ)
  list(REMOVE_ITEM VELMORA_WARNINGS -Werror)
endif()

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

# The folders of src/ bottom to top, shared with the include check (tools/check-layers.py).
file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt VELMORA_LAYERS REGEX "^[a-z]")
set(VELMORA_APPLICATION_LAYERS ${VELMORA_LAYERS})
list(FILTER VELMORA_APPLICATION_LAYERS EXCLUDE REGEX "^platform/|^app$")

# Libraries link the library below them as usual. Component types register themselves from
# static objects in their .cpp files, so executables take every library whole: they link the top
# of the order and mark each library of it to be linked whole wherever it appears.
function(velmora_link_below name below)
  target_link_libraries(velmora_${name} PUBLIC velmora_${below})
endfunction()

# Makes one library per application folder that has code, each linked to the one below it.
function(velmora_application_libraries)
  set(below platform)
  foreach(folder IN LISTS VELMORA_APPLICATION_LAYERS)
    velmora_library(${folder} ${folder})
    if(TARGET velmora_${folder})
      velmora_link_below(${folder} ${below})
      set(below ${folder})
    endif()
  endforeach()
  set(VELMORA_TOP_LIBRARY ${below} PARENT_SCOPE)
endfunction()

set(VELMORA_ALL_LIBRARIES platform platform_render ${VELMORA_APPLICATION_LAYERS})
function(velmora_link_all target)
  target_link_libraries(${target} PRIVATE velmora_${VELMORA_TOP_LIBRARY} velmora_platform_render)
  foreach(lib IN LISTS VELMORA_ALL_LIBRARIES)
    if(TARGET velmora_${lib})
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_velmora_${lib} WHOLE_ARCHIVE)
    endif()
  endforeach()
endfunction()
