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

# vorn_link_for_fast_start(target): links a program so that it starts with
# less work before main. The C++ runtime is linked in rather than loaded: the
# dynamic loader then binds a few hundred symbols at start instead of a few
# thousand, and maps two libraries fewer. The relative relocations of a
# position-independent program are stored packed where the linker can
# (glibc 2.36 reads them), a smaller table to read at every start. Sanitizer
# builds keep the shared runtime their own libraries expect.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VORN_LINKER_PACKS_RELOCS)
function(vorn_link_for_fast_start target)
  if(VORN_SANITIZE OR VORN_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-O1 -Wl,--as-needed)
  if(VORN_LINKER_PACKS_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
