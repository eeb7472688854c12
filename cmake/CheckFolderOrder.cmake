# cmake -DSOURCE_DIR=<tree> -DORDER_FILE=<list> -P CheckFolderOrder.cmake
#
# The engine's folders form one order, bottom to top, read from ORDER_FILE
# (cmake/folder_order.txt): each folder with the folders it may include. An
# include "<folder>/..." in src/ or tools/ that the list does not allow, or a
# file in a folder the list does not name, fails the check. Tests may include
# anything and are not read.
cmake_policy(SET CMP0057 NEW)
if(NOT ORDER_FILE)
  set(ORDER_FILE ${SOURCE_DIR}/cmake/folder_order.txt)
endif()

# The name a path inside the tree belongs to: src/<name>/** is <name>, a file
# directly under src/ is "src", tools/<name>/** is tools/<name>.
function(folder_of path out)
  if(path MATCHES "^src/([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^src/[^/]+$")
    set(${out} src PARENT_SCOPE)
  elseif(path MATCHES "^(tools/[^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The folder an include "<first>/..." names: a folder of src/ or a tool
# (the tools include each other by the tool's name).
function(included_folder first out)
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${first})
    set(${out} ${first} PARENT_SCOPE)
  elseif(IS_DIRECTORY ${SOURCE_DIR}/tools/${first})
    set(${out} tools/${first} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
set(known "")
file(STRINGS ${ORDER_FILE} lines)
foreach(line ${lines})
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  elseif(line MATCHES "^pending[ \t]+([a-z_/]+)[ \t]*->[ \t]*([a-z_/]+)[ \t]*:[ \t]*([^ \t].*)$")
    list(APPEND "allowed_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
  elseif(line MATCHES "^([a-z_/]+)[ \t]*:(.*)$")
    set(folder ${CMAKE_MATCH_1})
    string(REGEX REPLACE "[ \t]+" ";" below "${CMAKE_MATCH_2}")
    list(APPEND known ${folder})
    list(APPEND "allowed_${folder}" ${folder} ${below})
  else()
    list(APPEND problems "${ORDER_FILE}: cannot read \"${line}\" (a pending edge needs its reason)")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
list(SORT sources)
foreach(source ${sources})
  folder_of(${source} from)
  if(NOT from IN_LIST known)
    list(APPEND problems "${source}: its folder \"${from}\" has no place in the order")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line ${includes})
    string(REGEX MATCH "\"([^\"/]+)/" ignored "${line}")
    included_folder(${CMAKE_MATCH_1} to)
    if(to AND NOT to IN_LIST "allowed_${from}")
      string(STRIP "${line}" line)
      list(APPEND problems "${source}: ${line} (${from} may not include ${to})")
    endif()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes against the folder order (${ORDER_FILE}):\n  ${text}")
endif()
message(STATUS "every include follows the folder order")
