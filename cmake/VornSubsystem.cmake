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

# vorn_link_engine(target [library...]): links every subsystem library into
# target; the libraries named come right after them, before the system's
# shared ones, and so take their place where they define the same.
function(vorn_link_engine target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${VORN_ALL_LIBS}>" ${ARGN} ${VORN_SYSTEM_LIBS})
endfunction()

# vorn_link_engine_for_fast_start(target): vorn_link_engine, linked so that
# the program starts with less work before main. The C++ runtime, libffi and
# ncurses are linked in rather than loaded where their archives are installed
# (libncurses-dev and libffi-dev ship them): the dynamic loader then maps
# four libraries fewer and binds a few hundred symbols at start instead of a
# few thousand. The relative relocations of the position-independent program
# are stored packed where the linker can (glibc 2.36 reads them), a smaller
# table to read at every start. Sanitizer builds link as the tests do: their
# runtime expects the shared libraries.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VORN_LINKER_PACKS_RELOCS)
find_library(VORN_FFI_ARCHIVE libffi.a)
find_library(VORN_NCURSESW_ARCHIVE libncursesw.a)
find_library(VORN_TINFO_ARCHIVE libtinfo.a)
function(vorn_link_engine_for_fast_start target)
  if(VORN_SANITIZE OR VORN_FUZZ)
    vorn_link_engine(${target})
    return()
  endif()
  set(archives "")
  foreach(archive VORN_FFI_ARCHIVE VORN_NCURSESW_ARCHIVE VORN_TINFO_ARCHIVE)
    if(${archive})
      list(APPEND archives ${${archive}})
    endif()
  endforeach()
  vorn_link_engine(${target} ${archives})
  # --as-needed drops the shared libraries the archives made unneeded.
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-O1 -Wl,--as-needed)
  if(VORN_LINKER_PACKS_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
