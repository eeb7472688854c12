# vorn_subsystem(name): static library vorn_<name> from src/<name>/*.cpp.
#
# Adding a file to a subsystem folder needs no edit here. The subsystems call
# each other in both directions (the core reaches the file manager's start-up,
# the window manager's release of a level, ...), so the program and the tests
# link all libraries as one group; cmake/folder_order.txt holds the intended
# direction and a test checks every include against it.
set(VORN_ALL_LIBS "" CACHE INTERNAL "")
function(vorn_subsystem name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(vorn_${name} STATIC ${sources})
  target_include_directories(vorn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vorn_${name} PUBLIC ${VORN_SYSTEM_LIBS})
  set(VORN_ALL_LIBS ${VORN_ALL_LIBS} vorn_${name} CACHE INTERNAL "")
endfunction()

# vorn_link_engine(target): links every subsystem library into target.
function(vorn_link_engine target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${VORN_ALL_LIBS}>" ${VORN_SYSTEM_LIBS})
endfunction()
